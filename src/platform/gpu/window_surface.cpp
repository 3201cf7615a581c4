#include "platform/gpu/window_surface.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/gpu/context.h"
#include "platform/log/log.h"

namespace pg::gpu {
namespace {

std::string eglError() {
  char buf[32];
  std::snprintf(buf, sizeof buf, "EGL error 0x%04x", unsigned(eglGetError()));
  return buf;
}

EGLint attrib(EGLDisplay d, EGLConfig c, EGLint name) {
  // Stays 0 if the query fails, so the config then counts as lacking the attribute.
  EGLint v = 0;
  eglGetConfigAttrib(d, c, name, &v);
  return v;
}

// Preference among fitting configs: a stencil buffer first (the compositor clips
// with it and otherwise draws offscreen and copies), then a back buffer that can
// be kept across swaps (a driver that tells no buffer age then still lets a frame
// copy only what changed), then no alpha (a desktop window needs none).
int rank(EGLDisplay d, EGLConfig c) {
  return (attrib(d, c, EGL_STENCIL_SIZE) >= 8 ? 4 : 0) +
         (attrib(d, c, EGL_SURFACE_TYPE) & EGL_SWAP_BEHAVIOR_PRESERVED_BIT ? 2 : 0) +
         (attrib(d, c, EGL_ALPHA_SIZE) == 0 ? 1 : 0);
}

// A window-capable, 8-bit RGB config on `visualId` (any visual when none), the
// best by `rank`.
EGLConfig configForVisual(EGLDisplay d, std::optional<uint32_t> visualId) {
  EGLint n = 0;
  // The first call only asks for the count, which sizes the array for the second.
  if (!eglGetConfigs(d, nullptr, 0, &n) || n <= 0) return nullptr;
  std::vector<EGLConfig> configs(static_cast<size_t>(n));
  eglGetConfigs(d, configs.data(), n, &n);
  EGLConfig best = nullptr;
  for (EGLConfig c : configs) {
    if (!(attrib(d, c, EGL_SURFACE_TYPE) & EGL_WINDOW_BIT)) continue;
    if (!(attrib(d, c, EGL_RENDERABLE_TYPE) & EGL_OPENGL_BIT)) continue;
    if (visualId && uint32_t(attrib(d, c, EGL_NATIVE_VISUAL_ID)) != *visualId) continue;
    if (attrib(d, c, EGL_RED_SIZE) != 8 || attrib(d, c, EGL_GREEN_SIZE) != 8 ||
        attrib(d, c, EGL_BLUE_SIZE) != 8)
      continue;
    // Strictly greater, so among equals the config the driver lists first wins.
    if (!best || rank(d, c) > rank(d, best)) best = c;
  }
  return best;
}

// Asks for the back buffer to survive each swap where the surface's config
// allows it; true only when the surface then says it does.
bool keepBackBuffer(EGLDisplay d, EGLSurface surface) {
  EGLint id = 0;
  if (eglQuerySurface(d, surface, EGL_CONFIG_ID, &id) != EGL_TRUE) return false;
  const EGLint wanted[] = {EGL_CONFIG_ID, id, EGL_NONE};
  EGLConfig config = nullptr;
  EGLint n = 0;
  if (!eglChooseConfig(d, wanted, &config, 1, &n) || n != 1) return false;
  if (!(attrib(d, config, EGL_SURFACE_TYPE) & EGL_SWAP_BEHAVIOR_PRESERVED_BIT)) return false;
  if (eglSurfaceAttrib(d, surface, EGL_SWAP_BEHAVIOR, EGL_BUFFER_PRESERVED) != EGL_TRUE)
    return false;
  EGLint behaviour = 0;
  return eglQuerySurface(d, surface, EGL_SWAP_BEHAVIOR, &behaviour) == EGL_TRUE &&
         behaviour == EGL_BUFFER_PRESERVED;
}

}  // namespace

std::unique_ptr<WindowSurface> WindowSurface::create(Context& context, uint32_t window,
                                                     uint32_t visualId) {
  if (!context.ok()) return nullptr;  // the context logged why
  EGLDisplay d = context.display();
  EGLConfig config = context.config();
  if (config == EGL_NO_CONFIG_KHR) {
    config = configForVisual(d, visualId);
  } else if (uint32_t(attrib(d, config, EGL_NATIVE_VISUAL_ID)) != visualId) {
    config = nullptr;
  }
  if (!config) {
    log("gpu: no EGL config for X visual " + std::to_string(visualId) +
        "; the wallpaper window stays dark");
    return nullptr;
  }
  EGLSurface surface = EGL_NO_SURFACE;
  const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  if (client && std::strstr(client, "EGL_EXT_platform_base")) {
    // The X11 platform takes a pointer to the window id.
    unsigned long native = window;
    surface = eglCreatePlatformWindowSurfaceEXT(d, config, &native, nullptr);
  } else {
    surface = eglCreateWindowSurface(d, config, EGLNativeWindowType(window), nullptr);
  }
  if (surface == EGL_NO_SURFACE) {
    log("gpu: no window surface (" + eglError() + "); the wallpaper window stays dark");
    return nullptr;
  }
  return made(context, surface);
}

std::unique_ptr<WindowSurface> WindowSurface::createOnNative(Context& context, void* nativeWindow) {
  if (!context.ok()) return nullptr;  // the context logged why
  EGLDisplay d = context.display();
  EGLConfig config = context.config();
  if (config == EGL_NO_CONFIG_KHR) config = configForVisual(d, std::nullopt);
  if (!config) {
    log("gpu: no window-capable EGL config; the wallpaper stays dark");
    return nullptr;
  }
  EGLSurface surface = eglCreatePlatformWindowSurfaceEXT(d, config, nativeWindow, nullptr);
  if (surface == EGL_NO_SURFACE) {
    log("gpu: no window surface (" + eglError() + "); the wallpaper stays dark");
    return nullptr;
  }
  return made(context, surface);
}

std::unique_ptr<WindowSurface> WindowSurface::made(Context& context, EGLSurface surface) {
  auto out = std::unique_ptr<WindowSurface>(new WindowSurface(context, surface));
  const char* ext = eglQueryString(context.display(), EGL_EXTENSIONS);
  for (const char* name :
       {"EGL_KHR_swap_buffers_with_damage", "EGL_EXT_swap_buffers_with_damage"}) {
    if (!ext || !std::strstr(ext, name)) continue;
    const bool khr = name[4] == 'K';
    out->swapWithDamage_ = reinterpret_cast<PFNEGLSWAPBUFFERSWITHDAMAGEKHRPROC>(
        eglGetProcAddress(khr ? "eglSwapBuffersWithDamageKHR" : "eglSwapBuffersWithDamageEXT"));
    if (out->swapWithDamage_) break;
  }
  out->knowsAge_ = ext && (std::strstr(ext, "EGL_EXT_buffer_age") != nullptr ||
                           std::strstr(ext, "EGL_KHR_partial_update") != nullptr);
  if (!out->knowsAge_) out->preserved_ = keepBackBuffer(context.display(), surface);
  return out;
}

WindowSurface::~WindowSurface() {
  // A surface still current would outlive its window inside the driver.
  if (eglGetCurrentSurface(EGL_DRAW) == surface_) context_.makeCurrent();
  eglDestroySurface(display_, surface_);
}

bool WindowSurface::makeCurrent() {
  if (!context_.makeCurrent(surface_)) return false;
  if (!intervalSet_) {
    eglSwapInterval(display_, 0);
    intervalSet_ = true;
  }
  // A context made without a config starts out drawing to GL_FRONT (Mesa takes
  // its single-buffered default), which the swap would never show.
  GLint bound = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
  if (bound != 0) glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  glDrawBuffer(GL_BACK);
  if (bound != 0) glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(bound));
  GLint read = 0;
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
  if (read != 0) glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glReadBuffer(GL_BACK);
  if (read != 0) glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(read));
  return true;
}

bool WindowSurface::swapBuffers(const int* damage) {
  bool shown = false;
  if (damage && swapWithDamage_) {
    EGLint rect[4] = {damage[0], damage[1], std::max(0, damage[2] - damage[0]),
                      std::max(0, damage[3] - damage[1])};
    shown = swapWithDamage_(display_, surface_, rect, 1) == EGL_TRUE;
  } else {
    shown = eglSwapBuffers(display_, surface_) == EGL_TRUE;
  }
  if (shown && preserved_) {
    shownWidth_ = width();
    shownHeight_ = height();
  }
  return shown;
}

int WindowSurface::bufferAge() const {
  // A kept back buffer holds the frame last shown, unless the window has been
  // resized since.
  if (!knowsAge_)
    return preserved_ && shownWidth_ > 0 && shownWidth_ == width() && shownHeight_ == height() ? 1
                                                                                               : 0;
  EGLint age = 0;
  if (eglQuerySurface(display_, surface_, EGL_BUFFER_AGE_EXT, &age) != EGL_TRUE) return 0;
  return std::max(0, int(age));
}

int WindowSurface::width() const {
  // A failed query leaves this at 0.
  EGLint v = 0;
  eglQuerySurface(display_, surface_, EGL_WIDTH, &v);
  return v;
}

int WindowSurface::height() const {
  EGLint v = 0;
  eglQuerySurface(display_, surface_, EGL_HEIGHT, &v);
  return v;
}

}  // namespace pg::gpu
