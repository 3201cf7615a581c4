/*
 * Keeps one record per toplevel handle and derives from them the set of outputs with a fullscreen
 * window. Events write into the record; `update` then rebuilds the whole set and calls `changed`
 * if it differs. State is double-buffered: a `state` event only fills `pendingFullscreen`, which
 * counts once `done` arrives. The handles belong to this object and are destroyed on `closed` or
 * in the destructor.
 */
#include "desktop/wayland/fullscreen_watch.h"

#include "desktop/wayland/wayland_connection.h"
#include "wlr-foreign-toplevel-management-unstable-v1-client.h"

namespace pg {

FullscreenWatch::FullscreenWatch(WaylandConnection& connection,
                                 zwlr_foreign_toplevel_manager_v1* manager)
    : connection_(connection), manager_(manager) {
  // Static because libwayland keeps the pointer to the listener, not a copy; the object itself
  // travels in `data`.
  static const zwlr_foreign_toplevel_manager_v1_listener listener = {
      [](void* data, zwlr_foreign_toplevel_manager_v1*, zwlr_foreign_toplevel_handle_v1* h) {
        static_cast<FullscreenWatch*>(data)->added(h);
      },
      // finished: the compositor stops telling; nothing counts as fullscreen then
      [](void* data, zwlr_foreign_toplevel_manager_v1* manager) {
        auto* w = static_cast<FullscreenWatch*>(data);
        zwlr_foreign_toplevel_manager_v1_destroy(manager);
        // Null tells the destructor that the manager is already gone and must not be stopped or
        // destroyed again.
        w->manager_ = nullptr;
        for (auto& [handle, t] : w->toplevels_) t->fullscreen = false;
        w->update();
      }};
  zwlr_foreign_toplevel_manager_v1_add_listener(manager_, &listener, this);
}

FullscreenWatch::~FullscreenWatch() {
  for (auto& [handle, t] : toplevels_) zwlr_foreign_toplevel_handle_v1_destroy(handle);
  if (manager_) zwlr_foreign_toplevel_manager_v1_stop(manager_);
  // Its `finished` would come to a listener that is gone; the proxy goes now.
  if (manager_) wl_proxy_destroy(reinterpret_cast<wl_proxy*>(manager_));
  // Destroy and stop requests are only queued on the client side; this sends them without waiting
  // for other traffic.
  connection_.flush();
}

void FullscreenWatch::added(zwlr_foreign_toplevel_handle_v1* handle) {
  auto t = std::make_unique<Toplevel>();
  t->watch = this;
  t->handle = handle;
  static const zwlr_foreign_toplevel_handle_v1_listener listener = {
      // title, app_id
      [](void*, zwlr_foreign_toplevel_handle_v1*, const char*) {},
      [](void*, zwlr_foreign_toplevel_handle_v1*, const char*) {},
      // output_enter, output_leave
      [](void* data, zwlr_foreign_toplevel_handle_v1*, wl_output* output) {
        // Outputs are changed at once but not announced; they enter the covered set at the next
        // `update`, normally the one at `done`.
        static_cast<Toplevel*>(data)->outputs.insert(output);
      },
      [](void* data, zwlr_foreign_toplevel_handle_v1*, wl_output* output) {
        static_cast<Toplevel*>(data)->outputs.erase(output);
      },
      // state: an array of uint32 values
      [](void* data, zwlr_foreign_toplevel_handle_v1*, wl_array* states) {
        auto* t = static_cast<Toplevel*>(data);
        // Each event carries the full list of states, so a missing fullscreen entry means the
        // window left it.
        t->pendingFullscreen = false;
        const auto* s = static_cast<const uint32_t*>(states->data);
        // The array's size is in bytes: 8 bytes hold two states.
        for (size_t i = 0; i < states->size / sizeof(uint32_t); i++)
          if (s[i] == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_FULLSCREEN) t->pendingFullscreen = true;
      },
      // done
      [](void* data, zwlr_foreign_toplevel_handle_v1*) {
        auto* t = static_cast<Toplevel*>(data);
        t->fullscreen = t->pendingFullscreen;
        t->watch->update();
      },
      // closed
      [](void* data, zwlr_foreign_toplevel_handle_v1* handle) {
        // Read out first, since erasing the map entry frees the Toplevel that `data` points to.
        auto* w = static_cast<Toplevel*>(data)->watch;
        zwlr_foreign_toplevel_handle_v1_destroy(handle);
        w->toplevels_.erase(handle);
        w->update();
      },
      // parent (version 3)
      [](void*, zwlr_foreign_toplevel_handle_v1*, zwlr_foreign_toplevel_handle_v1*) {},
  };
  // Set within the callback that announced the handle, so its first events find a listener. The
  // record lives on the heap, so its address stays valid when the pointer moves into the map.
  zwlr_foreign_toplevel_handle_v1_add_listener(handle, &listener, t.get());
  toplevels_[handle] = std::move(t);
}

void FullscreenWatch::forget(wl_output* output) {
  // Outputs are compared by address alone, and a later output may get the same one, so the old
  // pointer must not linger.
  for (auto& [handle, t] : toplevels_) t->outputs.erase(output);
  update();
}

void FullscreenWatch::update() {
  std::set<wl_output*> covered;
  // A union over all fullscreen windows: one on output A and one spanning A and B give {A, B}, and
  // closing the first changes nothing.
  for (auto& [handle, t] : toplevels_)
    if (t->fullscreen) covered.insert(t->outputs.begin(), t->outputs.end());
  if (covered == covered_) return;
  // Stored before the call, so that `covers` already gives the new answer inside the handler.
  covered_ = std::move(covered);
  if (changed) changed();
}

}  // namespace pg
