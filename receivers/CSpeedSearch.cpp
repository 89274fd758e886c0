/*
 * Walks the speed table as a ring; the round-done flag, once set, lasts until Start.
 */
#include "receivers/CSpeedSearch.h"

int CSpeedSearch::Start() {
    m_nIndex = 0;
    m_bSearching = true;
    m_bRoundDone = false;
    return Current();
}

int CSpeedSearch::Next() {
    m_nIndex = (m_nIndex + 1) % kCount;
    m_bRoundDone = m_bRoundDone || m_nIndex == 0;
    return Current();
}
