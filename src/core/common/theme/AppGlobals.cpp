#include "core/common/theme/AppGlobals.h"

namespace tolvex {

Rx<int> &mainThemeModel() {
    static auto *value = new Rx<int>(1); // never destroyed: read by views until exit
    return *value;
}

Rx<QString> &backGroundImg() {
    static auto *value = new Rx<QString>(QString());
    return *value;
}

Rx<int> &backGroundOpa() {
    static auto *value = new Rx<int>(0);
    return *value;
}

} // namespace tolvex
