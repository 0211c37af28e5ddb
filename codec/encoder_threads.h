#pragma once
// How many threads the KOVA and XA encoders use when left to choose: the CPUs the
// process may run on (its affinity mask and any cgroup CPU quota, not the machine's
// count), no more than the encoder can use, and no more than the program-wide limit
// (TOVIX_THREADS). The bytes they write are the same with any number.

#include <filesystem>
#include <string_view>

// The threads for an encoder that can use at most `most` (at least 1).
unsigned EncoderThreads(unsigned most);
// Caps every later choice; 0 lifts the cap, 1 keeps every encode on its caller's thread.
void SetEncoderThreadLimit(unsigned threads);

// The CPUs the process may use, asked once: the fewest of the machine's, the affinity
// mask's and the cgroup quota's (where each is known).
unsigned UsableCpus();

// The machine's CPUs less its threads that run or wait to run now, the asking one
// among them (the kernel's count, /proc/loadavg): below 0 while threads wait for a
// processor. The whole machine's, since the count is: where none of its CPUs is idle,
// none that the process may use is. The CPU count where nothing is known.
int IdleCpus();
// The running threads that a /proc/loadavg text counts ("0.5 0.4 0.3 3/250 1234": 3);
// 0 for a text that says nothing.
unsigned RunningFromLoadavg(std::string_view loadavg);

// The parts of UsableCpus, for its tests. Each returns 0 for "no limit known".
// CPUs in the calling thread's affinity mask.
unsigned AffinityCpus();
// CPUs a cgroup v2 "cpu.max" text allows ("max 100000": none; "150000 100000": 2, a
// part of a CPU counting as one).
unsigned CpusFromCpuMax(std::string_view cpuMax);
// The same for cgroup v1's cpu.cfs_quota_us and cpu.cfs_period_us (quota -1: none).
unsigned CpusFromCfsQuota(long long quota, long long period);
// The tightest quota on the cgroup that `procSelfCgroup` (the text of /proc/self/cgroup)
// names and on its ancestors, read from the hierarchy mounted under `mounts` (normally
// /sys/fs/cgroup), of version 2 or 1.
unsigned CgroupCpus(const std::filesystem::path& mounts, std::string_view procSelfCgroup);
