#pragma once
// Long loops call this once per step so pending window messages are handled
// while a job runs in the user-interface thread.
void PumpMessages();
