#pragma once

#include "core/logic/pages/hosts/HostsLogic.h"

namespace tolvex {

class RoutePages;

// What the hosts controller uses in the application: sessions open on the
// terminal page, pings are ICMP echoes.
HostsLogic::Dependencies hostsDependencies();

// The run-long hosts controller, registered outside any page scope so its
// state outlives the page.
HostsLogic *hostsLogic();

// Plugs the hosts page into the route table; call once at start-up.
void registerHostsPages(RoutePages &pages);

} // namespace tolvex
