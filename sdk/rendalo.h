// The plug-in SDK of the Rendalo launcher: JSON, the JSON-RPC link over standard
// input and output, rows and effects, and the log and text helpers.
#pragma once

#include "base/json.h"
#include "base/log.h"
#include "base/text.h"
#include "sdk/plugin.h"
