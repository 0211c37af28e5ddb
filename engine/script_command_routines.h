#pragma once
// The family routines behind the rows of the script command table. Each receives
// the whole statement (words[0] is the name) with the row's word count.

#include <cstdint>

#include "engine/script_commands.h"

enum class ScriptVideoSource { Avi, Yuv, Rgb, Tim };
enum class ScriptVideoTarget { Str, Bs };

// MakeAv and MakeV: interleave an already encoded video (with XA sound).
bool RunMakeAvCommand(ScriptRunContext& run, ScriptWords words);
bool RunMakeVCommand(ScriptRunContext& run, ScriptWords words);
// The 24 <source>2<target><ending> commands; to is the CMovBase::To value.
bool RunEncodeCommand(ScriptRunContext& run, ScriptWords words, ScriptVideoSource source,
                      ScriptVideoTarget target, std::uint32_t to);
// Rgb2Avi and Yuv2Avi.
bool RunRawToAviCommand(ScriptRunContext& run, ScriptWords words, ScriptVideoSource source);
bool RunWav2xaCommand(ScriptRunContext& run, ScriptWords words);
bool RunPcm2xaCommand(ScriptRunContext& run, ScriptWords words);
bool RunSetQCommand(ScriptRunContext& run, ScriptWords words);
bool RunSetDefaultQCommand(ScriptRunContext& run, ScriptWords words);
