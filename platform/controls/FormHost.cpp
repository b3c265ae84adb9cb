/*
 * Holds the one process-wide host pointer, null until a host is set.
 */
#include "platform/controls/FormHost.h"

namespace {
TFormHost* GHost = nullptr;
}

TFormHost* FormHost() { return GHost; }
void SetFormHost(TFormHost* AHost) { GHost = AHost; }
