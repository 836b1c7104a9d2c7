// local build stub
