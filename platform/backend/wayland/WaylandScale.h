#pragma once
#include <cstddef>
#include <vector>

#include "platform/core/Types.h"

// A compositor's preferred fractional scale comes in 120ths.
constexpr int FractionalScaleBase = 120;

// How buffers meet the compositor's scale: whole, at the output's integer
// scale (wl_surface buffer scale), or fractional, at the surface's preferred
// scale (buffer scale 1, a viewport back to the logical size). The second
// needs both wp_fractional_scale_manager_v1 and wp_viewporter.
enum class TWaylandScaling { Whole, Fractional };
TWaylandScaling ChooseWaylandScaling(bool AFractionalScale, bool AViewporter);

// The buffer side for a logical side at AScale120 / 120, rounded half away
// from zero as the compositor rounds; at least 1.
int FractionalBufferSide(int ALogical, int AScale120);
// The logical side whose buffer comes nearest ADevice pixels; at least 1.
int FractionalLogicalSide(int ADevice, int AScale120);
// A surface-local position (logical, fractional) to the device pixel it falls in.
int FractionalDevicePosition(double ALogical, int AScale120);

// Damage as damage_buffer takes it: clipped to the buffer, empty ones
// dropped; more than AMax become the whole buffer.
std::vector<TRect> BufferDamage(const std::vector<TRect>& ARects, int AWidth, int AHeight, std::size_t AMax);
