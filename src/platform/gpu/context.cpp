/*
 * Gets an OpenGL 3.3 core context by trying displays in turn: the caller's native one, Mesa's
 * surfaceless platform, then EGL's default. Each attempt goes through create(), which undoes its
 * own partial work with destroy(), so the next one starts from empty members. On success the
 * context is left current on the constructing thread, and the renderer name is stored for later
 * questions.
 */
#include "platform/gpu/context.h"

#include <epoxy/gl.h>

#include <cstring>

#include "platform/log/log.h"

namespace pg::gpu {
namespace {

bool hasWord(const char* list, const char* word) {
  if (list == nullptr) return false;
  size_t n = std::strlen(word);
  // A hit counts only between spaces or the ends of the list, since one extension name can be the
  // beginning of another. After a partial hit the search goes on behind it.
  for (const char* p = list; (p = std::strstr(p, word)) != nullptr; p += n) {
    bool starts = p == list || p[-1] == ' ';
    bool ends = p[n] == '\0' || p[n] == ' ';
    if (starts && ends) return true;
  }
  return false;
}

std::string eglErrorText() {
  char buf[32];
  std::snprintf(buf, sizeof buf, "EGL error 0x%04x", unsigned(eglGetError()));
  return buf;
}

}  // namespace

Context::Context(NativeDisplay native) {
  const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  std::string failures;
  if (native.platform != 0 && hasWord(client, "EGL_EXT_platform_base")) {
    if (create(eglGetPlatformDisplayEXT(native.platform, native.display, nullptr))) return;
    failures = "native display: " + eglErrorText() + "; ";
  }
  if (hasWord(client, "EGL_MESA_platform_surfaceless") &&
      hasWord(client, "EGL_EXT_platform_base")) {
    EGLDisplay d =
        eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (create(d)) return;
    failures += "surfaceless: " + eglErrorText() + "; ";
  }
  if (create(eglGetDisplay(EGL_DEFAULT_DISPLAY))) return;
  failures += "default display: " + eglErrorText();
  log("gpu: no OpenGL 3.3 core context (" + failures + "); nothing will be drawn");
}

bool Context::create(EGLDisplay display) {
  if (display == EGL_NO_DISPLAY) return false;
  EGLint major = 0, minor = 0;
  if (!eglInitialize(display, &major, &minor)) return false;
  // Stored before the steps that can fail, because destroy() does nothing without a display.
  display_ = display;
  if (!eglBindAPI(EGL_OPENGL_API)) return destroy(), false;

  const char* ext = eglQueryString(display, EGL_EXTENSIONS);
  // Any surface type: the surfaceless platform offers configs for pbuffers only.
  // clang-format off
  const EGLint configAttribs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_SURFACE_TYPE, 0,
                                  EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8,
                                  EGL_ALPHA_SIZE, 8, EGL_NONE};
  // clang-format on
  EGLint count = 0;
  EGLConfig chosen = EGL_NO_CONFIG_KHR;
  // Kept even when the context ends up without a config, because the pbuffer below still needs
  // one.
  bool haveConfig = eglChooseConfig(display, configAttribs, &chosen, 1, &count) && count > 0;
  // Without a config the context suits every surface: each window can then use the config
  // matching its own visual.
  if (hasWord(ext, "EGL_KHR_no_config_context"))
    config_ = EGL_NO_CONFIG_KHR;
  else if (haveConfig)
    config_ = chosen;
  else
    return destroy(), false;

  // clang-format off
  const EGLint contextAttribs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                                   EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                   EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
  // clang-format on
  context_ = eglCreateContext(display, config_, EGL_NO_CONTEXT, contextAttribs);
  if (context_ == EGL_NO_CONTEXT) return destroy(), false;

  // Without surfaceless contexts something must be bound, so a 1×1 pbuffer is made. If no config
  // was found, surfaceType stays 0 and the attempt fails here.
  if (!hasWord(ext, "EGL_KHR_surfaceless_context")) {
    EGLint surfaceType = 0;
    if (haveConfig) eglGetConfigAttrib(display, chosen, EGL_SURFACE_TYPE, &surfaceType);
    if (!(surfaceType & EGL_PBUFFER_BIT)) return destroy(), false;
    const EGLint pbufferAttribs[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
    pbuffer_ = eglCreatePbufferSurface(display, chosen, pbufferAttribs);
    if (pbuffer_ == EGL_NO_SURFACE) return destroy(), false;
  }
  if (!makeCurrent()) return destroy(), false;
  // The version is ten times the major number plus the minor, so 3.3 reads as 33. It is asked of
  // the current context, hence after makeCurrent().
  if (epoxy_gl_version() < 33) return destroy(), false;

  const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  renderer_ = renderer ? renderer : "";
  return true;
}

Context::~Context() {
  destroy();
}

void Context::destroy() {
  if (display_ == EGL_NO_DISPLAY) return;
  // Released only if it is this thread's current context, so that another context in use here
  // stays bound. EGL would otherwise put off destroying it until it is released.
  if (isCurrent()) eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  if (pbuffer_ != EGL_NO_SURFACE) eglDestroySurface(display_, pbuffer_);
  if (context_ != EGL_NO_CONTEXT) eglDestroyContext(display_, context_);
  // Not terminated: every context of the process shares the display.
  display_ = EGL_NO_DISPLAY;
  // Back to the initial values, so that a second destroy() returns at once and another create()
  // can follow.
  config_ = EGL_NO_CONFIG_KHR;
  context_ = EGL_NO_CONTEXT;
  pbuffer_ = EGL_NO_SURFACE;
}

bool Context::makeCurrent() {
  if (display_ == EGL_NO_DISPLAY || context_ == EGL_NO_CONTEXT) return false;
  // Where surfaceless contexts are supported, pbuffer_ is still EGL_NO_SURFACE, which binds the
  // context with no surface.
  return eglMakeCurrent(display_, pbuffer_, pbuffer_, context_) == EGL_TRUE;
}

bool Context::makeCurrent(EGLSurface surface) {
  if (!ok()) return false;
  return eglMakeCurrent(display_, surface, surface, context_) == EGL_TRUE;
}

bool Context::isCurrent() const {
  return context_ != EGL_NO_CONTEXT && eglGetCurrentContext() == context_;
}

bool Context::softwareRenderer() const {
  for (const char* name : {"llvmpipe", "softpipe", "swrast"})
    if (renderer_.find(name) != std::string::npos) return true;
  return false;
}

bool Context::hasExtension(const char* name) const {
  if (!ok()) return false;
  GLint n = 0;
  // A core profile has no single extension string, so the names are read one by one. GL answers
  // for whichever context is current on the calling thread, so this one must be.
  glGetIntegerv(GL_NUM_EXTENSIONS, &n);
  for (GLint i = 0; i < n; ++i) {
    const char* e = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, GLuint(i)));
    if (e && std::strcmp(e, name) == 0) return true;
  }
  return false;
}

}  // namespace pg::gpu
