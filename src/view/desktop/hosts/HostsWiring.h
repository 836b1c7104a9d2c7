#pragma once

namespace tolvex {

class HostsLogic;

// The run-long hosts controller, registered outside any page scope so its
// state outlives the page.
HostsLogic *hostsLogic();

// Plugs the hosts page into the route table; call once at start-up.
void registerHostsPages();

} // namespace tolvex
