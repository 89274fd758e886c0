#include "receivers/CSpeedSearch.h"

int CSpeedSearch::Start() {
    m_nIndex = 0;
    m_bSearching = true;
    return Current();
}

int CSpeedSearch::Next() {
    m_nIndex = (m_nIndex + 1) % kCount;
    return Current();
}
