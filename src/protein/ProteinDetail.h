// Small helpers shared by the Protein sources: the heavy-atom test and the
// out-of-range message most Protein operations report.
#pragma once

#include <cstddef>
#include <string>

namespace sseval {

namespace protein_detail {

// Heavy atoms as the 'H' atom set selects them: hydrogens and phosphorus
// are left out.
inline bool isHeavyType(char type)
{
    return type == 'C' || type == 'N' || type == 'O' || type == 'S';
}

inline std::string indexOutOfRangeMessage(int AAindx, std::size_t numAAs)
{
    return "The given index (" + std::to_string(AAindx) +
           ") is out of range..or the portion is empty (No.AAs= " + std::to_string(numAAs) + ")";
}

inline bool validIndex(int AAindx, std::size_t numAAs)
{
    return AAindx >= 0 && static_cast<std::size_t>(AAindx) < numAAs;
}

} // namespace protein_detail

} // namespace sseval
