// Counted objects a test keeps alive to its end, released last made first.
#pragma once
#include "foundation/SpTrCOUNT.h"

#include <vector>

namespace qvxtest {

class HeldObjects {
public:
    HeldObjects() = default;
    HeldObjects(const HeldObjects&) = delete;
    HeldObjects& operator=(const HeldObjects&) = delete;
    ~HeldObjects()
    {
        for (auto it = m_held.rbegin(); it != m_held.rend(); ++it) SpTrCOUNT::release(*it);
    }
    template <class T>
    T* keep(T* x)
    {
        SpTrCOUNT::addRef(x);
        m_held.push_back(x);
        return x;
    }

private:
    std::vector<SpTrCOUNT*> m_held;
};

} // namespace qvxtest
