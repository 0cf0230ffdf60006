/*
 * Supplies the Windows model word that ownDeviceInfo puts into deviceModel.
 */
#include "engine/receive/own_device.h"

namespace localsend {

const char* ownDeviceModel() { return "Windows"; }

}  // namespace localsend
