// MRC: a density map in MRC format, held as its 1024-byte header, its voxel
// sizes and one flat grid of 32-bit values in x, y, z order, with the reader
// and the two value filters (normalisation by dmax, zeroing of faint values).
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <istream>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "sseval/Coordinate.h"
#include "sseval/Sink.h"

namespace sseval {

// Memory for a map's values: a large block is laid on whole huge pages
// where the system has them, so filling it takes a few hundred page faults,
// not hundreds of thousands. Throws std::bad_alloc when there is none.
void* allocateValues(std::size_t bytes);
void releaseValues(void* at) noexcept;

// An allocator whose resize() leaves new values unset: a map's values are
// read over them at once, and writing zeros first would be a second pass.
template <typename T>
struct UnsetValuesAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = UnsetValuesAllocator<U>;
    };
    UnsetValuesAllocator() = default;
    template <typename U>
    UnsetValuesAllocator(const UnsetValuesAllocator<U>&) noexcept
    {
    }
    template <typename U>
    void construct(U* at) noexcept(std::is_nothrow_default_constructible<U>::value)
    {
        ::new (static_cast<void*>(at)) U;
    }
    template <typename U, typename... Args>
    void construct(U* at, Args&&... args)
    {
        ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
    }
    T* allocate(std::size_t n) { return static_cast<T*>(allocateValues(n * sizeof(T))); }
    void deallocate(T* at, std::size_t) noexcept { releaseValues(at); }
};

// A map's values in one flat block.
using MapValues = std::vector<float, UnsetValuesAllocator<float>>;

// The 1024-byte header exactly as it lies in the file (little-endian).
// nx, ny, nz, the start indices and mapc/mapr/maps describe the file's
// columns, rows and sections; mx, my, mz, the cell and the origin describe
// the x, y and z axes.
struct MRCHeader {
    std::int32_t nx = 0;      //   0: columns
    std::int32_t ny = 0;      //   4: rows
    std::int32_t nz = 0;      //   8: sections
    std::int32_t mode = 2;    //  12: data type; 2 = 32-bit reals
    std::int32_t nxstart = 0; //  16: index of the first column
    std::int32_t nystart = 0; //  20: index of the first row
    std::int32_t nzstart = 0; //  24: index of the first section
    std::int32_t mx = 0;      //  28: sampling intervals along x
    std::int32_t my = 0;      //  32
    std::int32_t mz = 0;      //  36
    float xlen = 0.0f;        //  40: cell length along x, angstrom
    float ylen = 0.0f;        //  44
    float zlen = 0.0f;        //  48
    float alpha = 0.0f;       //  52: cell angles
    float beta = 0.0f;        //  56
    float gamma = 0.0f;       //  60
    std::int32_t mapc = 0;    //  64: axis (1 = x, 2 = y, 3 = z) of the columns
    std::int32_t mapr = 0;    //  68: axis of the rows
    std::int32_t maps = 0;    //  72: axis of the sections
    float dmin = 0.0f;        //  76
    float dmax = 0.0f;        //  80
    float dmean = 0.0f;       //  84
    std::int32_t ispg = 0;    //  88: space group
    std::int32_t nsymbt = 0;  //  92: bytes of extended header after this one
    char extra[100] = {};     //  96
    float xorigin = 0.0f;     // 196: origin, angstrom
    float yorigin = 0.0f;     // 200
    float zorigin = 0.0f;     // 204
    char map[4] = {};         // 208: file-type tag
    unsigned char machst[4] = {}; // 212: machine stamp
    float rms = 0.0f;         // 216
    std::int32_t nlabl = 0;   // 220: labels in use
    char label[10][80] = {};  // 224
};

class MRC {
public:
    // Each grid size must lie in 1 .. MAXLEN - 1.
    static constexpr int MAXLEN = 2000;
    // The grid may hold at most this many voxels: the voxel grouping numbers
    // them in 32 bits.
    static constexpr std::size_t MAXVOXELS = 4294967294u;

    MRCHeader header;      // as read from the file
    float apixX = 0.0f;    // voxel size along x, angstrom: xlen / mx
    float apixY = 0.0f;
    float apixZ = 0.0f;
    // The stored values (read from a file, or allocate()), x fastest, then
    // y, then z: cube[index(x, y, z)]. These are the values as stored: normalize() and filter() do not rewrite them,
    // value() applies both.
    MapValues cube;
    std::int16_t voxelBytes = 0; // bytes per stored value, 4 once allocated

    MRC();
    ~MRC();
    // A map is large: it is moved, never copied.
    MRC(const MRC&) = delete;
    MRC& operator=(const MRC&) = delete;
    MRC(MRC&&) noexcept;
    MRC& operator=(MRC&&) noexcept;

    // Grid sizes along x, y and z (the file's counts placed on the axes that
    // mapc, mapr and maps name).
    int nx() const { return size_[0]; }
    int ny() const { return size_[1]; }
    int nz() const { return size_[2]; }
    std::size_t voxelCount() const { return count_; }

    std::size_t index(int x, int y, int z) const
    {
        return static_cast<std::size_t>(x)
               + static_cast<std::size_t>(size_[0])
                     * (static_cast<std::size_t>(y) + static_cast<std::size_t>(size_[1]) * z);
    }
    // The stored values, voxelCount() of them in linear-index order.
    const float* stored() const;
    // A stored value as normalize() and filter() leave it: divided by dmax
    // once normalised, then 0 when below the filter threshold.
    float prepared(float stored) const
    {
        const float v = stored / scale_;
        return v < floor_ ? 0.0f : v;
    }
    float value(std::size_t i) const { return prepared(stored()[i]); }
    // What prepared() divides by (1 before normalisation) and the value
    // below which it gives 0 (-infinity before filtering), for loops that
    // prepare many values at once.
    float valueScale() const { return scale_; }
    float valueFloor() const { return floor_; }
    float value(int x, int y, int z) const { return value(index(x, y, z)); }
    // The grid point of linear index i.
    void gridPoint(std::size_t i, int& x, int& y, int& z) const;

    // Angstrom position of the map's grid point (0, 0, 0). The origin fields
    // of the header when any of them is set; when all three are 0, the start
    // indices times the voxel sizes, which is where viewers put such maps.
    Coordinate origin() const;
    // Angstrom position of a grid point: (x * apixX, y * apixY, z * apixZ)
    // + origin(), in double precision.
    Coordinate position(int x, int y, int z) const;
    Coordinate position(std::size_t i) const;
    // The same with origin() worked out once by the caller, for loops over
    // many voxels.
    Coordinate position(std::size_t i, const Coordinate& origin) const;

    // The maximum the values are scaled by: the header's dmax, or, when that
    // is not a finite value above 0, the one read() chose from the data.
    float dmax() const { return dmaxFromData_ ? dataDmax_ : header.dmax; }

    // Makes an in-memory map of the given size (each at least 1), all values
    // 0, its header describing a grid in x, y, z order.
    void allocate(int nx, int ny, int nz);

    // Makes an in-memory map of values (nx * ny * nz of them, x fastest,
    // then y, then z) with these voxel sizes and this origin (angstrom), its
    // header as write() writes one - so that the map is what read() gives for
    // the file write() would make of it: dmax the greatest value, and a
    // maximum that cannot scale the values chosen as read() chooses it, with
    // its warning to sink. Throws a Failure (status 1) for a size outside
    // 1 .. MAXLEN - 1, a voxel size that is not a finite number above 0 and
    // an origin that is not finite.
    void assign(int nx, int ny, int nz, const float* values, const Coordinate& voxel, const Coordinate& origin,
                Sink& sink);
    // Fills the map from an MRC file of 32-bit reals. The values are read
    // into cube in x, y, z order, whatever the file's axis order. A file that cannot be used throws the reader's banner Failure; a
    // replaced dmax is a warning to sink.
    void read(const std::string& path, Sink& sink);

    // Writes the map as a standard MRC file: mode 2, x, y, z order, little
    // endian, the grid with mx, my, mz = nx, ny, nz and the cell from the
    // voxel sizes, angles of 90, origin() in the origin fields and start
    // indices 0, dmin, dmax, dmean and rms worked out from value(), "MAP "
    // and a little-endian machine stamp, this map's labels. It is written to
    // a temporary name beside path and renamed, so that no half-written map
    // is ever left. A map that cannot be written throws
    // "Error: cannot write map <path>".
    void write(const std::string& path) const;

    // Divides every value by dmax().
    void normalize();
    // Sets every value below t to 0; a value equal to t is kept.
    void filter(float t);

private:
    // Writes the values as value() gives them into cube and clears the
    // pending operations; for the rare call orders the lazy form cannot
    // express (a second normalisation or filter, a filter before the
    // normalisation).
    void materialize();
    // The maximum values are scaled by: the header's dmax, or the data's
    // largest value when that is not usable (a warning to sink says so).
    void chooseDmax(Sink& sink);
    // Sizes count_ from size_ and drops the values and pending operations.
    void resetValues();
    // Reads the values of a map file, from dataStart, into cube in x, y, z
    // order.
    void readValues(std::istream& in, long long dataStart, const int axis[3]);

    int size_[3] = {0, 0, 0};
    std::size_t count_ = 0;
    bool dmaxFromData_ = false;
    float dataDmax_ = 0.0f;
    // Pending normalisation and filter, applied by value(): dividing by 1 and
    // comparing with -infinity leave every value, nan included, as it is.
    float scale_ = 1.0f;
    float floor_ = -std::numeric_limits<float>::infinity();
    bool normalized_ = false;
    bool filtered_ = false;
};

} // namespace sseval
