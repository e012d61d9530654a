#pragma once

// Checkpoints of the stock simulation: GPU copies of the height field and colours taken at
// multiples of the checkpoint interval while it advances, restored when playback seeks back;
// and a segment cut only part of the way.

#include <cstdint>

#include "gpu/gpu.h"

namespace torlen {

struct StockSimObject;
struct SimCheckpoint;

// Adds up to n empty slots, below maxCheckpoints; a slot the GPU refuses ends checkpointing for
// the sim's life (and with none made, the interval becomes 0).
void ensureCheckpoints(StockSimObject& sim, std::int64_t n);
// One slot with its GPU objects, or with none when they cannot be made.
SimCheckpoint newCheckpoint(StockSimObject& sim);
// Copies the present state into the first free slot.
void saveCheckpoint(StockSimObject& sim);
void dropCheckpoints(StockSimObject& sim);
// Moves drawnCount back to at most target: restores the latest checkpoint at or before it, or
// restarts. Nothing when drawnCount < target, or = target and not again.
void seekStockSim(StockSimObject& sim, std::int64_t target, bool again);
// Cuts segment i from its start to the fraction of its length; drawnCount does not change.
void drawPartialSegment(StockSimObject& sim, std::int64_t i, double fraction);
std::int64_t freeCheckpointCount(const StockSimObject& sim);
bool isCheckpointFramebuffer(const StockSimObject& sim, const GpuFramebuffer& framebuffer);
// Colour and depth of the w x h rectangle at (0, 0), unmirrored.
void copyFramebuffer(const GpuFramebuffer& src, const GpuFramebuffer& dst, std::int64_t w,
                     std::int64_t h);

}  // namespace torlen
