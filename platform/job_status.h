#pragma once
// How a job ended, where the caller must tell the cases apart: a cancelled job was
// stopped by the user and has nothing to report; a failed one has said why.

enum class JobStatus {
    Done,
    Failed,
    Cancelled,
};
