// Units of both FFT engines: the points one lane vector holds (four floats or
// two doubles), stored as their real parts and then their imaginary parts, so
// a unit is one Cv of the engine's lane. The float engine's split-4 layout
// and the double engine's split-pair layout are both arrays of such units.
//
// Here: the lane of each element type, unit loads and stores (aligned and not),
// the sources and sinks of the twiddled passes that move whole units,
// interleaved points or separate real and imaginary arrays, and the part of
// the engine record of shared_passes.h that follows from the element type
// alone.
#pragma once

#include <cstdint>
#include <utility>

#include "sigproc/fft/butterflies.h"

namespace sigp_lanes {

template <typename T>
struct LaneOf;
template <>
struct LaneOf<float> {
  using type = F4;
};
template <>
struct LaneOf<double> {
  using type = D2;
};
template <typename T>
using LaneFor = typename LaneOf<T>::type;

// Points per unit.
template <typename T>
inline constexpr int64_t kUnitPoints = 16 / sizeof(T);

// The unit at p: aligned (load_unit, store_unit) or at any alignment.
template <typename T>
inline Cv<LaneFor<T>> load_unit(const T* p) {
  return {LaneFor<T>::load_aligned(p), LaneFor<T>::load_aligned(p + kUnitPoints<T>)};
}
template <typename T>
inline void store_unit(T* p, Cv<LaneFor<T>> v) {
  LaneFor<T>::store_aligned(p, v.re);
  LaneFor<T>::store_aligned(p + kUnitPoints<T>, v.im);
}
template <typename T>
inline Cv<LaneFor<T>> loadu_unit(const T* p) {
  return {LaneFor<T>::load(p), LaneFor<T>::load(p + kUnitPoints<T>)};
}
template <typename T>
inline void storeu_unit(T* p, Cv<LaneFor<T>> v) {
  LaneFor<T>::store(p, v.re);
  LaneFor<T>::store(p + kUnitPoints<T>, v.im);
}

// Whether p is on a 16-byte boundary.
inline bool aligned16(const void* p) { return (reinterpret_cast<uintptr_t>(p) & 15) == 0; }
// The working area of a transform from src into dst: dst itself when it is a
// different array on a 16-byte boundary, else the work buffer.
template <typename T>
inline T* working_area(const T* src, T* dst, T* work) {
  return (src != dst && aligned16(dst)) ? dst : work;
}

// ---- Sources and sinks: units at point indices (multiples of the unit's points) -------
// The points of an interleaved array (re, im, re, im, ...) as units: Load
// makes one unit of the interleaved points at its argument.
template <typename T, auto Load>
struct InterleavedUnits {
  const T* src;
  Cv<LaneFor<T>> unit(int64_t p) const { return Load(src + 2 * p); }
};
// The first `count` values of a real array viewed as interleaved points,
// followed by as many zeros as the transform needs: the points of the array
// zero-padded to the transform length, without the padded copy.
template <typename T, auto Load>
struct PaddedUnits {
  const T* src;
  int64_t count;
  Cv<LaneFor<T>> unit(int64_t p) const { return unit(p, std::make_index_sequence<2 * kUnitPoints<T>>{}); }
  // The copy that takes the last values starts as one zero per value of the
  // unit.
  template <size_t... K>
  Cv<LaneFor<T>> unit(int64_t p, std::index_sequence<K...>) const {
    constexpr int64_t kValues = sizeof...(K);
    const int64_t first = 2 * p;
    if (first + kValues <= count) return Load(src + first);
    if (first >= count) return {LaneFor<T>::splat(T(0)), LaneFor<T>::splat(T(0))};
    T v[kValues] = {(static_cast<void>(K), T(0))...};
    for (int64_t i = first; i < count && i < first + kValues; ++i) v[i - first] = src[i];
    return Load(v);
  }
};

template <typename T>
struct AreaSource {  // units of an aligned working area
  const T* area;
  Cv<LaneFor<T>> unit(int64_t point) const { return load_unit(area + 2 * point); }
};
template <typename T>
struct UnalignedSource {  // units of an array at any alignment
  const T* data;
  Cv<LaneFor<T>> unit(int64_t point) const { return loadu_unit(data + 2 * point); }
};
template <typename T>
struct InPlaceSink {  // back into the aligned working area
  T* area;
  void put(int64_t point, Cv<LaneFor<T>> v) const { store_unit(area + 2 * point, v); }
};
template <typename T>
struct UnalignedSink {  // units into a second array of any alignment
  T* out;
  void put(int64_t point, Cv<LaneFor<T>> v) const { storeu_unit(out + 2 * point, v); }
};
// Units into an interleaved array at any alignment: Store writes one unit as
// its interleaved points.
template <typename T, auto Store>
struct InterleavedSink {
  T* out;
  void put(int64_t point, Cv<LaneFor<T>> v) const { Store(out + 2 * point, v); }
};
// The same with every value multiplied by `scale` on its way out: the one
// product the separate scaling sweep would form, without the sweep.
template <typename T, auto Store>
struct ScaledInterleavedSink {
  T* out;
  LaneFor<T> scale;
  void put(int64_t point, Cv<LaneFor<T>> v) const { Store(out + 2 * point, {v.re * scale, v.im * scale}); }
};
template <typename T>
struct SeparateSink {  // real parts to re, imaginary parts to im, any alignment
  T* re;
  T* im;
  void put(int64_t point, Cv<LaneFor<T>> v) const {
    LaneFor<T>::store(re + point, v.re);
    LaneFor<T>::store(im + point, v.im);
  }
};

// Column source of the column transforms: row r of eight points, split into
// the real parts at re and the imaginary parts at im (any alignment); columns
// 0 to kUnitPoints - 1 are the lanes.
template <typename T>
struct SeparateColumns {
  const T* re;
  const T* im;
  Cv<LaneFor<T>> row(int64_t r) const { return {LaneFor<T>::load(re + 8 * r), LaneFor<T>::load(im + 8 * r)}; }
};

// What the shared pass templates need of an engine that its element type
// fixes; the engine adds its column root.
template <typename T>
struct UnitsOf {
  using Lane = LaneFor<T>;
  using Real = T;
  static constexpr int64_t kPoints = kUnitPoints<T>;
  static constexpr int64_t kChunkPoints = 16384 / (2 * sizeof(T));  // 16 KiB of the working area
  static Lane load_lane(const T* p) { return Lane::load_aligned(p); }
  static Cv<Lane> load_unit(const T* p) { return sigp_lanes::load_unit(p); }
  static void store_unit(T* p, Cv<Lane> v) { sigp_lanes::store_unit(p, v); }
  using AreaSource = sigp_lanes::AreaSource<T>;
  using InPlaceSink = sigp_lanes::InPlaceSink<T>;
};

}  // namespace sigp_lanes
