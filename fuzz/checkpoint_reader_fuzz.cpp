// Feeds arbitrary bytes to the checkpoint reader: nothing may crash, hang, leak or
// allocate beyond what the bytes can hold, and whatever reads as a checkpoint must come
// back unchanged through a write and a read (the embedded environment may be written in
// the writer's own order, so the first write is the reference).
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/checkpoint.h"

namespace {
void Check(std::string_view bytes) {
  kelvor::Checkpoint checkpoint;
  std::string error;
  if (!kelvor::ReadCheckpoint(bytes, checkpoint, error)) return;
  const std::string written = kelvor::WriteCheckpoint(checkpoint);
  kelvor::Checkpoint again;
  if (!kelvor::ReadCheckpoint(written, again, error) || kelvor::WriteCheckpoint(again) != written) __builtin_trap();
}
}  // namespace

// The bytes as a file, and (so that mutations reach the payload's reader, past the
// checksum they would break) as a payload sealed into a file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  Check(bytes);
  Check(kelvor::SealCheckpointPayload(bytes));
  return 0;
}
