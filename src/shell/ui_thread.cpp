#include "shell/ui_thread.h"

namespace odl::shell {

UiThread::UiThread(GMainContext* context)
    : context_(context != nullptr ? g_main_context_ref(context) : g_main_context_ref(g_main_context_default())),
      ui_thread_(std::this_thread::get_id()) {}

UiThread::~UiThread() {
  {
    std::lock_guard lock(mutex_);
    if (source_ != nullptr) {
      g_source_destroy(source_);
      g_source_unref(source_);
      source_ = nullptr;
    }
  }
  g_main_context_unref(context_);
}

void UiThread::post(std::function<void()> work) {
  std::lock_guard lock(mutex_);
  queue_.push_back(std::move(work));
  if (scheduled_) return;
  scheduled_ = true;
  // One source drains the whole queue, so the order of posting is the order
  // of running (separate sources of equal priority promise no order).
  source_ = g_idle_source_new();
  g_source_set_priority(source_, G_PRIORITY_DEFAULT);
  g_source_set_callback(source_, &UiThread::drain, this, nullptr);
  g_source_attach(source_, context_);
}

gboolean UiThread::drain(gpointer data) {
  auto* self = static_cast<UiThread*>(data);
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(self->mutex_);
    batch.swap(self->queue_);
  }
  for (auto& work : batch) work();
  // What was posted meanwhile runs on the next turn of the loop, so a busy
  // stream of replies never starves drawing and input.
  std::lock_guard lock(self->mutex_);
  if (!self->queue_.empty()) return G_SOURCE_CONTINUE;
  self->scheduled_ = false;
  g_source_unref(self->source_);
  self->source_ = nullptr;
  return G_SOURCE_REMOVE;
}

}  // namespace odl::shell
