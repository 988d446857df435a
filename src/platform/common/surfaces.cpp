// Display objects, memory surfaces and palettes shared by both backends. The surfaces are plain
// 8-bit memory; only showing the primary is the backend's business.
#include <algorithm>
#include <cstring>

#include "common/status.h"
#include "platform/common/objects.h"
#include "platform/common/picture_scaler.h"

namespace zev::platform {
namespace {

// Right and bottom are exclusive. An empty rectangle passes, a reversed one does not, so callers
// can subtract the edges without getting a negative size.
bool validRect(const Surface& s, const Rect& r) {
  return r.left >= 0 && r.top >= 0 && r.right <= s.width && r.bottom <= s.height &&
         r.left <= r.right && r.top <= r.bottom;
}

Rect wholeOf(const Surface& s) { return {0, 0, s.width, s.height}; }

Surface* addSurface(Display& display, int32_t width, int32_t height, bool primary) {
  auto surface = std::make_unique<Surface>();
  surface->display = &display;
  surface->width = width;
  surface->height = height;
  // Rows are padded to a multiple of four bytes: a width of 641 gives a pitch of 644. Code that
  // walks the pixels has to step by pitch, not width.
  surface->pitch = (width + 3) & ~3;
  surface->pixels.assign(static_cast<std::size_t>(surface->pitch) * height, 0);
  surface->primary = primary;
  // The display owns the surface. The vector holds pointers, so the address returned stays valid
  // when more surfaces are added.
  display.surfaces.push_back(std::move(surface));
  return display.surfaces.back().get();
}

// Tells the backend without touching `unshown`; palette changes use this form directly, since they
// alter no pixels.
void changed(Surface& s) {
  if (s.primary && s.display) backendPrimaryChanged(*s.display, s);
}

// The primary's rectangle r changed (nothing happens for other surfaces).
void changed(Surface& s, const Rect& r) {
  if (!s.primary || r.left >= r.right || r.top >= r.bottom) return;
  // Grows the pending area to the box around both rectangles, or starts afresh once the backend
  // has emptied it. Left, top, right, bottom of 0, 0, 10, 10 and 50, 20, 60, 30 make 0, 0, 60, 30,
  // which also covers pixels that did not change.
  Rect& u = s.unshown;
  u = u.top >= u.bottom ? r
                        : Rect{std::min(u.left, r.left), std::min(u.top, r.top), std::max(u.right, r.right),
                               std::max(u.bottom, r.bottom)};
  changed(s);
}

// A same-size blit into a primary whose changed rows nobody reads: it changed when any row
// differs, and from the first that does the rest is copied without comparing.
int32_t copyRowsUntold(Surface& dst, const Rect& d, const Surface& src, const Rect& s, bool upward) {
  const int32_t dw = d.right - d.left, dh = d.bottom - d.top;
  bool differs = false;
  for (int32_t i = 0; i < dh; ++i) {
    const int32_t row = upward ? dh - 1 - i : i;
    uint8_t* to = dst.pixels.data() + static_cast<std::size_t>(d.top + row) * dst.pitch + d.left;
    const uint8_t* from = src.pixels.data() + static_cast<std::size_t>(s.top + row) * src.pitch + s.left;
    // Skipped rows are already equal, so leaving them out does not alter the result. Once
    // `differs` is set the comparison is short-circuited away.
    if (!differs && std::memcmp(to, from, static_cast<std::size_t>(dw)) == 0) continue;
    differs = true;
    std::memmove(to, from, static_cast<std::size_t>(dw));
  }
  // The whole destination is reported rather than the rows found, and an identical picture is not
  // reported at all.
  if (differs) changed(dst, d);
  return STATUS_OK;
}

}  // namespace

std::vector<DisplayMode> displayModes() { return backendDisplayModes(); }

Display* createDisplay() {
  auto* display = new Display();
  if (!backendCreateDisplay(*display)) {
    delete display;
    return nullptr;
  }
  return display;
}

void releaseDisplay(Display* display) {
  if (!display) return;
  // The mode is restored while the backend's display still exists. Deleting the display then frees
  // all its surfaces and palettes, so handles to them end here too.
  if (display->modeSet) backendRestoreDisplayMode(*display);
  backendReleaseDisplay(*display);
  delete display;
}

int32_t setCooperativeLevel(Display* display, Window* window, bool exclusiveFullScreen) {
  if (!display || !windowExists(window)) return STATUS_FAILED;
  display->window = window;
  display->exclusive = exclusiveFullScreen;
  return STATUS_OK;
}

int32_t setDisplayMode(Display* display, int32_t width, int32_t height, int32_t bitsPerPixel) {
  // Exclusive use has to be requested first through setCooperativeLevel, and only a mode the
  // backend lists is accepted.
  if (!display || !display->exclusive) return STATUS_FAILED;
  DisplayMode mode{width, height, bitsPerPixel};
  auto offered = backendDisplayModes();
  if (std::find(offered.begin(), offered.end(), mode) == offered.end()) return STATUS_FAILED;
  int32_t status = backendSetDisplayMode(*display, mode);
  // The mode is recorded only after the backend has switched, so a failure leaves the display's
  // earlier mode and flag as they were.
  if (status != STATUS_OK) return status;
  display->mode = mode;
  display->modeSet = true;
  return STATUS_OK;
}

void restoreDisplayMode(Display* display) {
  if (!display || !display->modeSet) return;
  backendRestoreDisplayMode(*display);
  // With the flag cleared, a later primary surface takes the window's size again, and
  // releaseDisplay does not restore a second time.
  display->modeSet = false;
}

int32_t createPrimarySurface(Display* display, bool withBackBuffer, Surface** primary,
                             Surface** backBuffer) {
  // A display has one primary at a time; the old one must be released before another can be
  // created.
  if (!display || !primary || display->primary) return STATUS_FAILED;
  // The size comes from the mode if one is set, otherwise from the window. With neither it is 0,
  // and the check below fails the call.
  int32_t width = display->modeSet ? display->mode.width : display->window ? display->window->width : 0;
  int32_t height = display->modeSet ? display->mode.height : display->window ? display->window->height : 0;
  if (width < 1 || height < 1) return STATUS_FAILED;
  Surface* p = addSurface(*display, width, height, true);
  // The back buffer is an ordinary memory surface: drawing into it tells the backend nothing until
  // it is copied into the primary.
  if (withBackBuffer) p->backBuffer = addSurface(*display, width, height, false);
  display->primary = p;
  *primary = p;
  if (backBuffer) *backBuffer = p->backBuffer;
  // Reported only once display->primary is set, so a backend that looks there finds the new
  // surface.
  changed(*p, wholeOf(*p));
  return STATUS_OK;
}

int32_t createOffscreenSurface(Display* display, int32_t width, int32_t height, Surface** out) {
  if (!display || !out || width < 1 || height < 1) return STATUS_FAILED;
  *out = addSurface(*display, width, height, false);
  return STATUS_OK;
}

void releaseSurface(Surface* surface) {
  if (!surface || !surface->display) return;
  Display& display = *surface->display;
  // Read before the erase, which destroys the surface. A primary takes its back buffer with it, so
  // both handles end here.
  Surface* back = surface->backBuffer;
  if (display.primary == surface) display.primary = nullptr;
  std::erase_if(display.surfaces, [&](const std::unique_ptr<Surface>& s) {
    return s.get() == surface || (back && s.get() == back);
  });
}

int32_t createPalette(Display* display, const PaletteEntry entries[256], Palette** out) {
  if (!display || !entries || !out) return STATUS_FAILED;
  auto palette = std::make_unique<Palette>();
  palette->display = display;
  // The entries are copied, so the caller's table need not outlive the call.
  std::memcpy(palette->entries, entries, sizeof palette->entries);
  display->palettes.push_back(std::move(palette));
  *out = display->palettes.back().get();
  return STATUS_OK;
}

void releasePalette(Palette* palette) {
  if (!palette || !palette->display) return;
  Display& display = *palette->display;
  // Every surface still using the palette is detached first; otherwise it would keep a pointer to
  // freed memory.
  for (auto& s : display.surfaces)
    if (s->palette == palette) s->palette = nullptr;
  std::erase_if(display.palettes, [&](const std::unique_ptr<Palette>& p) { return p.get() == palette; });
}

int32_t setPaletteEntries(Palette* palette, int32_t first, int32_t count, const PaletteEntry* entries) {
  if (!palette || !entries || first < 0 || count < 0 || first + count > 256) return STATUS_FAILED;
  std::memcpy(palette->entries + first, entries, sizeof(PaletteEntry) * static_cast<std::size_t>(count));
  // Only the primary's own palette affects what is on screen. The pixels stay as they are, so the
  // palette flag is raised and `unshown` is left alone.
  if (Surface* p = palette->display->primary; p && p->palette == palette) {
    p->paletteUnshown = true;
    changed(*p);
  }
  return STATUS_OK;
}

int32_t attachPalette(Surface* surface, Palette* palette) {
  if (!surface) return STATUS_FAILED;
  // A null palette is accepted and detaches the current one.
  surface->palette = palette;
  surface->paletteUnshown = true;
  changed(*surface);
  return STATUS_OK;
}

int32_t fillSurface(Surface* surface, const Rect* rect, uint8_t colour) {
  if (!surface || surface->lost) return STATUS_FAILED;
  Rect r = rect ? *rect : wholeOf(*surface);
  if (!validRect(*surface, r)) return STATUS_FAILED;
  for (int32_t y = r.top; y < r.bottom; ++y)
    std::memset(surface->pixels.data() + static_cast<std::size_t>(y) * surface->pitch + r.left, colour,
                static_cast<std::size_t>(r.right - r.left));
  // An empty rectangle is a success that fills nothing, and changed() drops it without telling the
  // backend.
  changed(*surface, r);
  return STATUS_OK;
}

int32_t blitSurface(Surface* dst, const Rect* dstRect, Surface* src, const Rect* srcRect) {
  if (!dst || !src || dst->lost || src->lost) return STATUS_FAILED;
  Rect d = dstRect ? *dstRect : wholeOf(*dst);
  Rect s = srcRect ? *srcRect : wholeOf(*src);
  if (!validRect(*dst, d) || !validRect(*src, s)) return STATUS_FAILED;
  const int32_t dw = d.right - d.left, dh = d.bottom - d.top;
  const int32_t sw = s.right - s.left, sh = s.bottom - s.top;
  // This also keeps zero out of the divisors of the stretch below.
  if (dw == 0 || dh == 0 || sw == 0 || sh == 0) return STATUS_OK;
  if (dw == sw && dh == sh) {
    // Rows in an order that is safe when both rectangles lie in the same surface. Into the
    // primary only the part of a row that differs is copied, and noted as not yet shown: the
    // frame copies the same picture there again and again.
    const bool upward = dst == src && d.top > s.top;
    if (dst->primary && dst->display && !dst->display->readsUnshown) return copyRowsUntold(*dst, d, *src, s, upward);
    // Starts inside out, with left at the right edge and top at the bottom, so the first differing
    // row sets all four sides. If no row differs it stays that way, and changed() ignores it as
    // empty.
    Rect differs{d.right, d.bottom, d.left, d.top};
    for (int32_t i = 0; i < dh; ++i) {
      int32_t row = upward ? dh - 1 - i : i;
      uint8_t* to = dst->pixels.data() + static_cast<std::size_t>(d.top + row) * dst->pitch + d.left;
      const uint8_t* from = src->pixels.data() + static_cast<std::size_t>(s.top + row) * src->pitch + s.left;
      if (!dst->primary) {
        // memmove, because within one surface the two spans of a row may overlap sideways.
        std::memmove(to, from, static_cast<std::size_t>(dw));
        continue;
      }
      int32_t l = 0, r = 0;
      if (!rowDifference(to, from, dw, l, r)) continue;
      // l and r count from the rectangle's left edge. With d.left = 100 and bytes 5 to 7
      // differing, l = 5 and r = 8, so columns [105, 108) are noted.
      std::memmove(to + l, from + l, static_cast<std::size_t>(r - l));
      differs = {std::min(differs.left, d.left + l), std::min(differs.top, d.top + row),
                 std::max(differs.right, d.left + r), std::max(differs.bottom, d.top + row + 1)};
    }
    changed(*dst, differs);
    return STATUS_OK;
  } else {
    // Stretching within one surface could overwrite source rows before they are read, and no row
    // order helps at every scale, so it is refused.
    if (dst == src) return STATUS_UNSUPPORTED;
    // Nearest-pixel stretch: destination pixel centres sampled in the source.
    std::vector<int32_t> columns(static_cast<std::size_t>(dw));
    // The columns are the same for every row, so they are worked out once. Shrinking 4 to 2 picks
    // source columns 1 and 3, and enlarging 2 to 4 picks 0, 0, 1, 1. The window scaler rounds from
    // the pixel's left edge instead and would pick 0 and 2 in the first case.
    for (int32_t x = 0; x < dw; ++x)
      columns[static_cast<std::size_t>(x)] = s.left + static_cast<int32_t>((int64_t{2 * x + 1} * sw) / (2 * dw));
    for (int32_t y = 0; y < dh; ++y) {
      int32_t sy = s.top + static_cast<int32_t>((int64_t{2 * y + 1} * sh) / (2 * dh));
      const uint8_t* in = src->pixels.data() + static_cast<std::size_t>(sy) * src->pitch;
      uint8_t* out = dst->pixels.data() + static_cast<std::size_t>(d.top + y) * dst->pitch + d.left;
      for (int32_t x = 0; x < dw; ++x) out[x] = in[columns[static_cast<std::size_t>(x)]];
    }
  }
  // A stretch is not compared with what was there, so the full destination counts as changed.
  changed(*dst, d);
  return STATUS_OK;
}

int32_t lockSurface(Surface* surface, SurfaceLockInfo& out) {
  // Locks do not nest: a second one fails until the first is undone.
  if (!surface || surface->lost || surface->locked) return STATUS_FAILED;
  surface->locked = true;
  // The caller gets the surface's own memory, not a copy, so writes take effect at once but are
  // reported only at the unlock.
  out = {surface->pixels.data(), surface->pitch, surface->width, surface->height};
  return STATUS_OK;
}

int32_t unlockSurface(Surface* surface) {
  if (!surface || !surface->locked) return STATUS_FAILED;
  surface->locked = false;
  // What was written through the pointer is unknown, so the whole surface is reported, even after
  // a lock used only for reading.
  changed(*surface, wholeOf(*surface));
  return STATUS_OK;
}

bool captureScreen(const Display* display, ScreenImage& out) {
  if (!display || !display->primary) return false;
  const Surface& p = *display->primary;
  out.width = p.width;
  out.height = p.height;
  // The image is packed without the pitch's padding, which is why the rows are copied one by one.
  out.pixels.resize(static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height));
  for (int32_t y = 0; y < p.height; ++y)
    std::copy_n(p.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(p.pitch),
                static_cast<std::size_t>(p.width), out.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(p.width));
  // A primary without a palette yields 256 default entries, so the image's palette is always
  // filled.
  for (int i = 0; i < 256; ++i) out.palette[i] = p.palette ? p.palette->entries[i] : PaletteEntry{};
  return true;
}

int32_t waitVerticalBlank(Display* display, VerticalBlank which) {
  if (!display) return STATUS_FAILED;
  return backendWaitVerticalBlank(*display, which);
}

}  // namespace zev::platform
