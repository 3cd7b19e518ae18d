/*
 * Loads, builds and saves density maps held as one flat array of 32-bit reals with x running
 * fastest, whichever axis order the file had. read() and assign() both settle the sizes first,
 * then the values and voxel sizes, and end in chooseDmax(), which picks the divisor that
 * normalize() later uses. normalize() and filter() leave the array alone and only record a scale
 * and a floor; materialize() works them into the array when a further step could not be recorded
 * beside them. write() saves the values in plain x, y, z order, with statistics computed afresh.
 */
#include "sseval/MRC.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <limits>
#include <sstream>
#include <utility>

#include <sys/mman.h>

#include "common/AtomicFile.h"
#include "sseval/Failure.h"

namespace sseval {

// The header is copied to and from the file as raw bytes, and the byte swaps address it by offset,
// so the struct must match the file's record byte for byte. A field added, moved or padded
// differently stops the build here.
static_assert(sizeof(float) == 4, "map values are 32-bit reals");
static_assert(sizeof(MRCHeader) == 1024, "the header record is 1024 bytes");
static_assert(offsetof(MRCHeader, mode) == 12, "header layout");
static_assert(offsetof(MRCHeader, mx) == 28, "header layout");
static_assert(offsetof(MRCHeader, xlen) == 40, "header layout");
static_assert(offsetof(MRCHeader, mapc) == 64, "header layout");
static_assert(offsetof(MRCHeader, dmax) == 80, "header layout");
static_assert(offsetof(MRCHeader, nsymbt) == 92, "header layout");
static_assert(offsetof(MRCHeader, extra) == 96, "header layout");
static_assert(offsetof(MRCHeader, xorigin) == 196, "header layout");
static_assert(offsetof(MRCHeader, map) == 208, "header layout");
static_assert(offsetof(MRCHeader, machst) == 212, "header layout");
static_assert(offsetof(MRCHeader, rms) == 216, "header layout");
static_assert(offsetof(MRCHeader, nlabl) == 220, "header layout");
static_assert(offsetof(MRCHeader, label) == 224, "header layout");

namespace {

constexpr std::size_t kHeaderBytes = 1024;
constexpr std::size_t kValueBytes = 4;

// The reader's banner.
Failure refusal(const std::string& message)
{
    return Failure::banner("============================== in MRC::read (string) ==========================", message,
                           std::string(79, '='));
}

[[noreturn]] void refuse(const std::string& message)
{
    // A file that does not open is the one case where read() throws refusal() itself, because it
    // attaches the path first.
    throw refusal(message);
}

// Looks at the lowest-addressed byte of the number 1: it is 1 on a little-endian host and 0 on a
// big-endian one.
bool hostIsLittleEndian()
{
    const std::uint32_t one = 1;
    unsigned char first = 0;
    std::memcpy(&first, &one, 1);
    return first == 1;
}

// Reverses each 4-byte word in place, so 11 22 33 44 becomes 44 33 22 11. The count is in words,
// not bytes.
void swapWords(unsigned char* bytes, std::size_t count)
{
    for (std::size_t w = 0; w < count; ++w) {
        unsigned char* p = bytes + 4 * w;
        std::swap(p[0], p[3]);
        std::swap(p[1], p[2]);
    }
}

// The file is little-endian; on a big-endian host the numeric header words
// are turned round (the character fields are left as they are).
void headerFromFile(const unsigned char* bytes, MRCHeader& header)
{
    std::memcpy(&header, bytes, kHeaderBytes);
    if (hostIsLittleEndian())
        return;
    auto* raw = reinterpret_cast<unsigned char*>(&header);
    // These are the 24 words before extra (96 / 4), then the three origin words at byte 196, then
    // rms and nlabl at byte 216. The map and machst fields between the last two are byte sequences
    // and keep their order.
    swapWords(raw, offsetof(MRCHeader, extra) / 4);
    swapWords(raw + offsetof(MRCHeader, xorigin), 3);
    swapWords(raw + offsetof(MRCHeader, rms), 2);
}

// The grid axis (0 = x, 1 = y, 2 = z) of the file's columns, rows and
// sections; false when mapc, mapr, maps are not an order of 1, 2, 3.
bool axisOrder(const MRCHeader& h, int axis[3])
{
    const std::int32_t named[3] = {h.mapc, h.mapr, h.maps};
    bool seen[3] = {false, false, false};
    for (int k = 0; k < 3; ++k) {
        // The range test comes first so that seen is not indexed outside its three entries. Three
        // different numbers from 1 to 3 must be an order of the axes: 3, 1, 2 gives axis = 2, 0,
        // 1. On false, axis may already be partly filled.
        if (named[k] < 1 || named[k] > 3 || seen[named[k] - 1])
            return false;
        seen[named[k] - 1] = true;
        axis[k] = named[k] - 1;
    }
    return true;
}

// Checks the header against the file's size, the first fault winning
// (each refused with the reader's banner); returns where the values start
// and sets axis to the grid axis of the file's columns, rows and sections.
std::streamoff checkedDataStart(const MRCHeader& header, std::streamoff fileBytes, int axis[3])
{
    // The sizes are known to be positive before they are cast to an unsigned type below, where a
    // negative one would turn into a huge count.
    for (const std::int32_t n : {header.nx, header.ny, header.nz}) {
        if (n <= 0)
            refuse("Strange header of the file. One of (nx,ny,nz) is not positive ( " + std::to_string(n) + " ).");
        if (n >= MRC::MAXLEN)
            refuse("Strange header of the file. One of (nx,ny,nz) exceeds MAXLEN ( " + std::to_string(MRC::MAXLEN)
                   + " ).");
    }
    const std::size_t gridVoxels = static_cast<std::size_t>(header.nx) * static_cast<std::size_t>(header.ny)
                                   * static_cast<std::size_t>(header.nz);
    // The cap is tested before read() sets aside memory for the values, so a damaged header cannot
    // ask for an enormous array.
    if (gridVoxels > MRC::MAXVOXELS)
        refuse("Strange header of the file. The grid of ( " + std::to_string(header.nx) + " "
               + std::to_string(header.ny) + " " + std::to_string(header.nz) + " ) holds more than "
               + std::to_string(MRC::MAXVOXELS) + " voxels.");
    if (header.mode != 2)
        refuse("Unsupported MRC mode " + std::to_string(header.mode));
    if (!axisOrder(header, axis))
        refuse("Unsupported MRC axis order (mapc,mapr,maps) = ( " + std::to_string(header.mapc) + " "
               + std::to_string(header.mapr) + " " + std::to_string(header.maps)
               + " ): not an order of the axes 1 2 3.");
    // read() divides the cell lengths by these three numbers to get the voxel sizes.
    if (header.mx <= 0 || header.my <= 0 || header.mz <= 0)
        refuse("Strange header of the file. Sampling (mx,my,mz) = ( " + std::to_string(header.mx) + " "
               + std::to_string(header.my) + " " + std::to_string(header.mz) + " ) must be above 0.");
    // The sum is formed in the wider offset type, so a large nsymbt does not overflow. The sign
    // needs its own test, since a small negative length would still give a start inside the file.
    const std::streamoff dataStart = static_cast<std::streamoff>(kHeaderBytes) + header.nsymbt;
    if (header.nsymbt < 0 || dataStart > fileBytes)
        refuse("Strange header of the file. Extended header length nsymbt ( " + std::to_string(header.nsymbt)
               + " ) is negative or runs past the end of the file.");
    // Only a shortage is refused; extra bytes after the values are accepted. A 10 x 10 x 10 map
    // with nsymbt 80 needs 1024 + 80 + 4000 = 5104 bytes.
    const std::streamoff voxels = static_cast<std::streamoff>(header.nx) * header.ny * header.nz;
    if (fileBytes - dataStart < voxels * static_cast<std::streamoff>(kValueBytes))
        refuse("MRC file truncated");
    return dataStart;
}

} // namespace

// Gets memory for map values, to be given back through releaseValues(). From 4 MiB upwards the
// block is aligned to 2 MiB and its size rounded up to a multiple of that, as aligned_alloc
// expects: 5 MiB becomes 6 MiB. Smaller requests go to malloc, and a failure of either throws
// bad_alloc.
void* allocateValues(std::size_t bytes)
{
    constexpr std::size_t kHugePage = std::size_t(2) << 20;
    void* at = nullptr;
    if (bytes >= 2 * kHugePage) {
        const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
        at = std::aligned_alloc(kHugePage, rounded);
#ifdef MADV_HUGEPAGE
        if (at != nullptr)
            ::madvise(at, rounded, MADV_HUGEPAGE); // a hint: without huge pages it is ordinary memory
#endif
    } else {
        // malloc(0) may return null, which the test below would take for lack of memory, so an
        // empty request asks for one byte.
        at = std::malloc(bytes > 0 ? bytes : 1);
    }
    if (at == nullptr)
        throw std::bad_alloc();
    return at;
}

// free() takes blocks from both malloc and aligned_alloc, so the caller need not remember which
// branch served the request.
void releaseValues(void* at) noexcept
{
    std::free(at);
}

MRC::MRC() = default;
MRC::~MRC() = default;
MRC::MRC(MRC&&) noexcept = default;
MRC& MRC::operator=(MRC&&) noexcept = default;

// The array as it is held, without a scale or floor that is still pending.
const float* MRC::stored() const
{
    return cube.data();
}

// Undoes i = x + nx * (y + ny * z). With nx = 10 and ny = 20, voxel 437 gives x = 7, rest = 43,
// then y = 3 and z = 2. The x and y sizes must not be 0, since both are divisors.
void MRC::gridPoint(std::size_t i, int& x, int& y, int& z) const
{
    const std::size_t nxs = static_cast<std::size_t>(size_[0]);
    const std::size_t nys = static_cast<std::size_t>(size_[1]);
    x = static_cast<int>(i % nxs);
    const std::size_t rest = i / nxs;
    y = static_cast<int>(rest % nys);
    z = static_cast<int>(rest / nys);
}

Coordinate MRC::origin() const
{
    if (header.xorigin != 0.0f || header.yorigin != 0.0f || header.zorigin != 0.0f)
        return Coordinate(header.xorigin, header.yorigin, header.zorigin);
    int axis[3] = {0, 1, 2};
    if (!axisOrder(header, axis)) {
        // axisOrder() may have filled part of axis before it failed, so all three entries are set
        // back to the plain order.
        axis[0] = 0;
        axis[1] = 1;
        axis[2] = 2;
    }
    double start[3] = {0.0, 0.0, 0.0};
    start[axis[0]] = header.nxstart;
    start[axis[1]] = header.nystart;
    start[axis[2]] = header.nzstart;
    return Coordinate(start[0] * static_cast<double>(apixX), start[1] * static_cast<double>(apixY),
                      start[2] * static_cast<double>(apixZ));
}

// This overload and the next work out the origin on each call; a loop over many voxels can fetch
// it once and pass it to the third.
Coordinate MRC::position(int x, int y, int z) const
{
    return position(index(x, y, z), origin());
}

Coordinate MRC::position(std::size_t i) const
{
    return position(i, origin());
}

Coordinate MRC::position(std::size_t i, const Coordinate& o) const
{
    int x = 0, y = 0, z = 0;
    gridPoint(i, x, y, z);
    return Coordinate(x * static_cast<double>(apixX) + o.x, y * static_cast<double>(apixY) + o.y,
                      z * static_cast<double>(apixZ) + o.z);
}

// Makes a map of zeros in plain axis order. A size of 0 or below counts as 0 in size_, which
// leaves the map empty. size_ must be set before resetValues(), which derives count_ from it.
void MRC::allocate(int nx, int ny, int nz)
{
    header.nx = nx;
    header.ny = ny;
    header.nz = nz;
    header.mapc = 1;
    header.mapr = 2;
    header.maps = 3;
    size_[0] = nx > 0 ? nx : 0;
    size_[1] = ny > 0 ? ny : 0;
    size_[2] = nz > 0 ? nz : 0;
    dmaxFromData_ = false;
    resetValues();
    cube.assign(count_, 0.0f);
}

// values must hold nx * ny * nz numbers with x running fastest. The arguments are checked before
// the first member changes, so a refused call leaves the map as it was.
void MRC::assign(int nx, int ny, int nz, const float* values, const Coordinate& voxel, const Coordinate& origin,
                 Sink& sink)
{
    for (const int n : {nx, ny, nz})
        if (n < 1 || n >= MAXLEN)
            throw Failure::line("Error: a map must have 1 to " + std::to_string(MAXLEN - 1)
                                + " voxels along each axis, not " + std::to_string(nx) + " x " + std::to_string(ny)
                                + " x " + std::to_string(nz));
    // The condition is written as the negation of what is accepted, so a nan is refused along with
    // 0, negative and infinite sizes.
    for (const double size : {voxel.x, voxel.y, voxel.z})
        if (!(std::isfinite(size) && size > 0.0 && size < 1e6))
            throw Failure::line("Error: a map's voxel sizes must be numbers above 0, not " + std::to_string(size));
    for (const double at : {origin.x, origin.y, origin.z})
        if (!(std::isfinite(at) && std::abs(at) < 1e9))
            throw Failure::line("Error: a map's origin must be finite, not " + std::to_string(at));
    // A fresh header drops the labels, start indices and origin of an earlier map. It has to come
    // before allocate(), which writes the sizes and axis order into it.
    header = MRCHeader();
    allocate(nx, ny, nz);
    std::copy(values, values + count_, cube.begin());
    apixX = static_cast<float>(voxel.x);
    apixY = static_cast<float>(voxel.y);
    apixZ = static_cast<float>(voxel.z);
    header.mx = nx;
    header.my = ny;
    header.mz = nz;
    // The cell length is built from the voxel size already rounded to 32 bits, so dividing it by
    // mx, as read() does, leads back to the size in use here.
    header.xlen = static_cast<float>(static_cast<double>(apixX) * nx);
    header.ylen = static_cast<float>(static_cast<double>(apixY) * ny);
    header.zlen = static_cast<float>(static_cast<double>(apixZ) * nz);
    header.alpha = header.beta = header.gamma = 90.0f;
    header.xorigin = static_cast<float>(origin.x);
    header.yorigin = static_cast<float>(origin.y);
    header.zorigin = static_cast<float>(origin.z);
    // The greatest value as write() finds it (a nan passed over).
    double greatest = -std::numeric_limits<double>::infinity();
    // std::max keeps its first argument when the comparison is false, which is how a nan is passed
    // over; swapping the arguments would let it in. If no value is a number, greatest stays at
    // minus infinity and chooseDmax() finds a replacement.
    for (std::size_t i = 0; i < count_; ++i)
        greatest = std::max(greatest, static_cast<double>(cube[i]));
    header.dmax = static_cast<float>(greatest);
    chooseDmax(sink);
}

// Expects size_ to be set. A scale of 1 and a floor of minus infinity are the neutral settings, so
// nothing pending from an earlier map touches the new values. The old array is given up here,
// before the new one is requested, to avoid holding two maps at once.
void MRC::resetValues()
{
    count_ = static_cast<std::size_t>(size_[0]) * static_cast<std::size_t>(size_[1])
             * static_cast<std::size_t>(size_[2]);
    voxelBytes = static_cast<std::int16_t>(kValueBytes);
    scale_ = 1.0f;
    floor_ = -std::numeric_limits<float>::infinity();
    normalized_ = false;
    filtered_ = false;
    cube.clear();
    cube.shrink_to_fit();
}

void MRC::read(const std::string& path, Sink& sink)
{
    std::error_code ec;
    std::ifstream in;
    // On some systems a directory opens as a stream and fails only when read; testing for it first
    // reports it as a file that cannot be opened.
    if (!std::filesystem::is_directory(path, ec))
        in.open(path, std::ios::in | std::ios::binary);
    if (!in.is_open())
        throw refusal("Can't open given Map file ( " + path + " ). ").unopened(path);

    in.seekg(0, std::ios::end);
    const std::streamoff fileBytes = in.tellg();
    in.seekg(0, std::ios::beg);
    if (!in || fileBytes < static_cast<std::streamoff>(kHeaderBytes))
        refuse("MRC file truncated");

    unsigned char raw[kHeaderBytes];
    in.read(reinterpret_cast<char*>(raw), kHeaderBytes);
    // The size was measured a moment earlier, so the bytes that really arrived are counted too.
    if (in.gcount() != static_cast<std::streamsize>(kHeaderBytes))
        refuse("MRC file truncated");
    headerFromFile(raw, header);

    int axis[3] = {0, 1, 2};
    const std::streamoff dataStart = checkedDataStart(header, fileBytes, axis);

    // The file's columns, rows and sections go onto the axes they name.
    size_[axis[0]] = header.nx;
    size_[axis[1]] = header.ny;
    size_[axis[2]] = header.nz;
    // Must follow the three sizes, from which it computes count_, and precede readValues(), which
    // sizes the array by count_.
    resetValues();

    // The values are read into the map's own memory, never mapped: a file
    // cut short while it is read ends in "MRC file truncated", where a
    // mapping of it would fault at the first page past the new end.
    readValues(in, dataStart, axis);
    in.close();

    // The cell length is divided by the sampling, not by the number of stored columns, because a
    // map may cover only part of its cell: a length of 150 sampled 100 times gives 1.5 even when
    // 60 columns are stored.
    apixX = header.xlen / header.mx;
    apixY = header.ylen / header.my;
    apixZ = header.zlen / header.mz;
    chooseDmax(sink);
}

// Needs the values in place, since it may search them. header.dmax is left as it was; a
// replacement goes to dataDmax_, marked by dmaxFromData_. With a header dmax of 0, data reaching
// 3.2 gives 3.2, and data with nothing above 0 gives 1.
void MRC::chooseDmax(Sink& sink)
{
    // A header without a usable dmax (not finite, or not above 0) would turn
    // every value into nan or infinity: scale by the data's maximum instead.
    dmaxFromData_ = false;
    // A subnormal dmax counts as 0: dividing by it sends every value to infinity.
    if (!(std::isfinite(header.dmax) && header.dmax >= std::numeric_limits<float>::min())) {
        // Infinite voxels are skipped so that one cannot become the divisor. An empty map leaves
        // largest at minus infinity and so takes the unscaled branch.
        float largest = -std::numeric_limits<float>::infinity();
        const float* values = stored();
        for (std::size_t i = 0; i < count_; ++i)
            if (std::isfinite(values[i]) && values[i] > largest)
                largest = values[i];
        dmaxFromData_ = true;
        if (largest > 0.0f) {
            dataDmax_ = largest;
            std::ostringstream warning;
            warning << "Warning: map header dmax is " << header.dmax << ", using the data maximum " << largest
                    << "\n";
            sink.warning(warning.str());
        } else {
            // Dividing by a maximum of 0 or below would make nan or turn the
            // signs round; with nothing above 0 there is nothing to scale.
            dataDmax_ = 1.0f;
            std::ostringstream warning;
            warning << "Warning: map header dmax is " << header.dmax
                    << " and the map holds no value above 0, leaving the values unscaled\n";
            sink.warning(warning.str());
        }
    }
}

void MRC::write(const std::string& path) const
{
    // The changes go into a copy, so saving does not alter the map, and fields not set below, such
    // as the labels, are carried over.
    MRCHeader h = header;
    h.nx = size_[0];
    h.ny = size_[1];
    h.nz = size_[2];
    h.mode = 2;
    // The start indices are cleared because origin() below, which still reads the unchanged
    // header, turns them into the origin fields; keeping both would state the offset twice.
    h.nxstart = h.nystart = h.nzstart = 0;
    h.mx = h.nx;
    h.my = h.ny;
    h.mz = h.nz;
    h.xlen = static_cast<float>(static_cast<double>(apixX) * h.nx);
    h.ylen = static_cast<float>(static_cast<double>(apixY) * h.ny);
    h.zlen = static_cast<float>(static_cast<double>(apixZ) * h.nz);
    h.alpha = h.beta = h.gamma = 90.0f;
    h.mapc = 1;
    h.mapr = 2;
    h.maps = 3;
    h.ispg = 1; // one volume
    // No extended header is written, so the values begin right after the 1024 bytes.
    h.nsymbt = 0;
    const Coordinate o = origin();
    h.xorigin = static_cast<float>(o.x);
    h.yorigin = static_cast<float>(o.y);
    h.zorigin = static_cast<float>(o.z);
    std::memcpy(h.map, "MAP ", 4);
    // The stamp is the same on every host because the file is written little-endian throughout.
    const unsigned char littleEndianStamp[4] = {0x44, 0x44, 0x00, 0x00};
    std::memcpy(h.machst, littleEndianStamp, 4);
    const std::int32_t version = 20140; // the MRC2014 format, at byte 108
    std::memcpy(h.extra + 12, &version, 4);

    // The statistics of the values, in double precision.
    std::vector<float> values(count_);
    // An empty map gets zeros for its statistics instead of the infinities the search starts from.
    double least = count_ > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    double greatest = count_ > 0 ? -std::numeric_limits<double>::infinity() : 0.0;
    double sum = 0.0;
    for (std::size_t i = 0; i < count_; ++i) {
        values[i] = value(i);
        least = std::min(least, static_cast<double>(values[i]));
        greatest = std::max(greatest, static_cast<double>(values[i]));
        sum += values[i];
    }
    // The mean has to be complete before the deviations are summed. The rms divides by the full
    // count: values 1 and 3 give mean 2 and rms 1.
    const double mean = count_ > 0 ? sum / static_cast<double>(count_) : 0.0;
    double squares = 0.0;
    for (const float v : values)
        squares += (v - mean) * (v - mean);
    h.dmin = static_cast<float>(least);
    h.dmax = static_cast<float>(greatest);
    h.dmean = static_cast<float>(mean);
    h.rms = static_cast<float>(count_ > 0 ? std::sqrt(squares / static_cast<double>(count_)) : 0.0);

    unsigned char raw[kHeaderBytes];
    std::memcpy(raw, &h, kHeaderBytes);
    // Swapping comes after the statistics, because the buffer no longer holds readable numbers for
    // this host afterwards. The version word lies inside extra, where the first swap stops, so it
    // is turned separately.
    if (!hostIsLittleEndian()) {
        swapWords(raw, offsetof(MRCHeader, extra) / 4);
        swapWords(raw + offsetof(MRCHeader, extra) + 12, 1);
        swapWords(raw + offsetof(MRCHeader, xorigin), 3);
        swapWords(raw + offsetof(MRCHeader, rms), 2);
        swapWords(reinterpret_cast<unsigned char*>(values.data()), values.size());
    }

    const bool written = writeFileAtomically(
        path, {{raw, kHeaderBytes}, {values.data(), values.size() * kValueBytes}});
    if (!written)
        throw Failure::line("Error: cannot write map " + path);
}

// Expects header, size_ and count_ to agree with axis. A file already in x, y, z order is read
// straight into the array; other orders go through the section buffer below.
void MRC::readValues(std::istream& in, long long dataStart, const int axis[3])
{
    const std::size_t columns = static_cast<std::size_t>(header.nx);
    const std::size_t rows = static_cast<std::size_t>(header.ny);
    const std::size_t sections = static_cast<std::size_t>(header.nz);
    cube.resize(count_); // every value is read over below
    in.seekg(static_cast<std::streamoff>(dataStart), std::ios::beg);
    if (axis[0] == 0 && axis[1] == 1 && axis[2] == 2) {
        const std::streamsize bytes = static_cast<std::streamsize>(count_ * kValueBytes);
        in.read(reinterpret_cast<char*>(cube.data()), bytes);
        // The file may have shrunk since its size was checked, so a short read is refused here as
        // well.
        if (in.gcount() != bytes)
            refuse("MRC file truncated");
        if (!hostIsLittleEndian())
            swapWords(reinterpret_cast<unsigned char*>(cube.data()), cube.size());
        return;
    }
    // Read a section at a time and scatter it, so the map is never held
    // twice.
    std::size_t stride[3];
    // Strides are the array steps for one voxel along x, y and z. For a 10 x 20 x 30 map they are
    // 1, 10 and 200; with axis = 2, 0, 1 a column then steps 200, a row 1 and a section 10. Column
    // 4, row 3, section 2 lands at 800 + 3 + 20 = 823, which is x = 3, y = 2, z = 4.
    stride[0] = 1;
    stride[1] = static_cast<std::size_t>(size_[0]);
    stride[2] = stride[1] * static_cast<std::size_t>(size_[1]);
    const std::size_t columnStride = stride[axis[0]];
    const std::size_t rowStride = stride[axis[1]];
    const std::size_t sectionStride = stride[axis[2]];
    std::vector<float> section(columns * rows);
    const std::streamsize bytes = static_cast<std::streamsize>(section.size() * kValueBytes);
    for (std::size_t s = 0; s < sections; ++s) {
        in.read(reinterpret_cast<char*>(section.data()), bytes);
        if (in.gcount() != bytes)
            refuse("MRC file truncated");
        if (!hostIsLittleEndian())
            swapWords(reinterpret_cast<unsigned char*>(section.data()), section.size());
        const float* value = section.data();
        for (std::size_t r = 0; r < rows; ++r) {
            float* target = cube.data() + s * sectionStride + r * rowStride;
            for (std::size_t c = 0; c < columns; ++c)
                target[c * columnStride] = *value++;
        }
    }
}

// There is room for one pending scale, and a floor set earlier was meant for values before this
// scaling, so either one is worked into the array first.
void MRC::normalize()
{
    if (normalized_ || filtered_)
        materialize();
    scale_ = dmax();
    normalized_ = true;
}

// A pending scale may stay, because the floor then applies to the scaled values. Only an earlier
// floor, which t would overwrite, has to be worked in first.
void MRC::filter(float t)
{
    if (filtered_)
        materialize();
    floor_ = t;
    filtered_ = true;
}

void MRC::materialize()
{
    // prepared() depends on the pending scale and floor, so they are reset only after the whole
    // array has passed through it; resetting them keeps the same treatment from being applied a
    // second time.
    for (float& v : cube)
        v = prepared(v);
    scale_ = 1.0f;
    floor_ = -std::numeric_limits<float>::infinity();
    normalized_ = false;
    filtered_ = false;
}

} // namespace sseval
