#pragma once
#include <memory>

#include "platform/backend/Backend.h"

// Real windows on a Wayland compositor: xdg-shell toplevels drawn from
// shared-memory buffers, keys through xkbcommon. Throws EBackendError with a
// one-line message when no compositor answers.
std::unique_ptr<TBackend> CreateWaylandBackend();
