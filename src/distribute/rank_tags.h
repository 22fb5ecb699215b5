#pragma once
// Every MPI tag the ranks use, in one place: the fitness tests of one run (the rank
// group's own) and the whole runs a batch hands out (posted through the group), so that
// no two kinds of message share a tag and no file needs another's to know them.

namespace kelvor::distribute {

// A run's tests: rank 0 sends work, the other ranks answer, rank 0 ends the run.
inline constexpr int kWorkTag = 1;
inline constexpr int kResultTag = 2;
inline constexpr int kStopTag = 3;

// Plain messages of commands other than run start here (RankGroup::Post).
inline constexpr int kCommandTags = 16;
// A batch: a rank is free for a run, rank 0 gives it one, the run's result comes back
// (and asks for the next).
inline constexpr int kAskRunTag = kCommandTags;
inline constexpr int kAssignRunTag = kCommandTags + 1;
inline constexpr int kRunResultTag = kCommandTags + 2;

}  // namespace kelvor::distribute
