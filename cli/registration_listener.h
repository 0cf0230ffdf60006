// The receiving side of a searching command ("discover", a send to a named device):
// the engine holds the first free port from 53317 to 53320, the port its
// announcements name, so the devices that answer them by registering reach this
// command and not another program on this machine. It takes registrations only: a
// file or text offered to it is declined with 403 and one line on standard error,
// and nothing is ever written.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/core/device_info.h"
#include "engine/core/network.h"
#include "engine/receive/receiver.h"
#include "engine/service/service.h"

namespace ferrolan_cli {

// The line standard error gets for an offer declined here: who offered (made safe to
// show) and where to receive instead.
std::string declinedOfferText(const localsend::DeviceInfo& sender, const std::string& address, bool text);

// Receiver callbacks that decline every offer at once and say so; receiver gives the
// receiver they were handed to (they run only once it listens).
localsend::ReceiverCallbacks registrationOnlyCallbacks(std::function<localsend::Receiver&()> receiver);

// The engine of a search: it listens once, on every network given, told this device
// (alias, and the port held) before and after; the discovery gets the networks as
// they are; it announces only through the search itself; texts are refused.
localsend::ServiceOptions registrationListenerOptions(const std::string& alias,
                                                      const std::vector<localsend::Network>& networks);

}  // namespace ferrolan_cli
