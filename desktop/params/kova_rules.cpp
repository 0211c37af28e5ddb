/*
 * Keeps three linked flags consistent after a click: each rule takes the clicked flag as given and
 * derives the others from it.
 */
#include "desktop/params/kova_rules.h"

namespace {
int Not(int flag) {
    return flag ? 0 : 1;
}
int Or(int a, int b) {
    return a || b ? 1 : 0;
}
int And(int a, int b) {
    return a && b ? 1 : 0;
}
} // namespace

void KovaSoundClicked(CMediaSettings& s) {
    s.m_easy = Or(s.m_easy, s.m_sound);
    s.m_custom_shown = Not(s.m_easy);
}

void KovaEasyClicked(CMediaSettings& s) {
    s.m_custom_shown = Not(s.m_easy);
    s.m_sound = And(s.m_sound, s.m_easy);
}

void KovaCustomClicked(CMediaSettings& s) {
    s.m_easy = Not(s.m_custom_shown);
    // Uses the m_easy just set: ticking Custom with sound 1 gives easy 0, then sound 0.
    s.m_sound = And(s.m_sound, s.m_easy);
}

KovaEnabledGroups KovaEnabled(const CMediaSettings& s) {
    return {s.m_sound == 1, s.m_easy == 1, s.m_easy == 0};
}
