/*
 * Go asks for a sound name only while sound is on; Cancel follows the busy flag alone.
 */
#include "desktop/interleave/inter_fields.h"

InterControlStates InterControls(const InterFields& f) {
    const bool sound = f.m_sound != 0;
    const bool named = !f.m_output_name.empty() && !f.m_video_name.empty() &&
                       !f.m_video_format.empty() && (!sound || !f.m_sound_name.empty());
    return {sound, !f.m_busy && named, f.m_busy};
}
