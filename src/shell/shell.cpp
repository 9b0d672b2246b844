#include "shell/shell.h"

#include <unistd.h>

#include <cstdio>
#include <utility>

#include "app/appearance.h"
#include "desktop/clipboard.h"
#include "desktop/gtk/gtk_desktop.h"
#include "desktop/keyboard.h"
#include "desktop/link.h"
#include "handlers/handlers.h"
#include "shell/assets.h"
#include "shell/context_menu.h"
#include "shell/pdf_print.h"
#include "shell/web_context.h"

namespace odl::shell {
namespace {

constexpr guint kLockRetryMs = 100;

json::Value lock_call() {
  return json::Value(json::Object{{"request", json::Value(json::Object{{"type", json::Value("lock")}})}});
}

}  // namespace

Shell::Shell(AppContext context, ShellOptions options)
    : context_(std::move(context)),
      options_(options),
      commands_(context_.commands),
      bridge_(ui_, [this](PageCall call, PageReply reply) { commands_.handle(std::move(call), std::move(reply)); }) {}

Shell::~Shell() {
  window_.reset();
  if (content_ != nullptr) g_object_unref(content_);
  if (web_context_ != nullptr) g_object_unref(web_context_);
  if (application_ != nullptr) g_object_unref(application_);
}

void Shell::fatal(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  _exit(1);
}

int Shell::run() {
  // The desktop finds the installed entry (<identifier>.desktop, whose
  // StartupWMClass is the identifier too) for the window by its class and
  // its application id, so both are the identifier; the name shown is the
  // product name.
  g_set_prgname(context_.identifier.c_str());
  g_set_application_name(context_.product_name.c_str());
  // The window draws without OpenGL (the web view composites nothing), so
  // GDK need not give its windows an OpenGL visual; with one, an X server
  // with the GLX extension, Xvfb among them, never showed our menus and
  // popups: they were mapped and drawn into, yet stayed black rectangles on
  // screen. A user's own GDK_GL setting is kept.
  g_setenv("GDK_GL", "disable", FALSE);
  if (!gtk_init_check(nullptr, nullptr)) fatal("Не удалось запустить odl: cannot open display");
  gdk_set_program_class(context_.identifier.c_str());  // GTK's initialisation sets its own

  application_ = gtk_application_new(context_.identifier.c_str(), G_APPLICATION_DEFAULT_FLAGS);
  g_signal_connect(application_, "startup", G_CALLBACK(&Shell::on_startup), this);
  g_signal_connect(application_, "activate", G_CALLBACK(&Shell::on_activate), this);
  GError* error = nullptr;
  if (!g_application_register(G_APPLICATION(application_), nullptr, &error)) {
    std::string message = std::string("Не удалось запустить odl: ") + error->message;
    g_error_free(error);
    fatal(message);
  }
  // The command line is never handed over: a second launch only activates
  // the running instance, which ignores how it was started.
  return g_application_run(G_APPLICATION(application_), 0, nullptr);
}

void Shell::on_startup(GApplication*, gpointer data) { static_cast<Shell*>(data)->start(); }

void Shell::start() {
  web_context_ = make_web_context(context_.csp, options_.automation);
  if (options_.automation) {
    g_signal_connect(web_context_, "automation-started", G_CALLBACK(&Shell::on_automation_started), this);
  }
  content_ = webkit_user_content_manager_new();

  WindowSetup setup;
  setup.config = &context_.window;
  setup.context = web_context_;
  setup.content = content_;
  setup.automation = options_.automation;
  if (options_.dev_server) {
    setup.url = context_.dev_url;
    setup.origin = origin_of(context_.dev_url).value_or(context_.dev_url);
  } else {
    setup.url = app_url(context_.window.url);
    setup.origin = std::string(kAppOrigin);
  }
  if (Status attached = bridge_.attach(content_, setup.origin); !attached.ok()) {
    fatal("Не удалось запустить odl: " + attached.error());
  }
  const bool page_menu = load_page_extension(web_context_, setup.origin);
  window_ = std::make_unique<MainWindow>(application_, setup);

  // The back end with the handlers of every area; the session lock is asked
  // of logind. The page's calls are handled on this thread, so none is taken
  // before the back end below exists.
  app::SetupOptions options;
  options.registry = handlers::all();
  options.keyboard_state = [this] { return keyboard_state(); };
  options.install_context_menu = [this, page_menu] {
    install_context_menu(window_->view());
    // The menus still lose their navigating entries; only the page's items are missing.
    if (!page_menu) std::fprintf(stderr, "%s\n", kMenuUnavailableLine);
    return ok_status();
  };
  Result<std::unique_ptr<app::Application>> backend = app::Application::setup(*this, std::move(options));
  if (!backend.ok()) fatal(backend.error());
  backend_ = std::move(backend).value();
  app::Application* back = backend_.get();
  window_->set_close_rule([back] { return back->close_requested(); });
  window_->set_page_lost([this] { page_lost(); });
  commands_.set_target([back](std::string command, json::Value args, app::Dispatcher::Done done) {
    return back->dispatcher().call(std::move(command), std::move(args), std::move(done));
  });
}

void Shell::page_lost() {
  if (!backend_) {
    if (window_ && window_->alive()) window_->reload();
    return;
  }
  // The lock takes its turn on the state lock like any call; only once it is
  // done does a page load, so the new page can never find the vault open.
  // A lock the dispatcher could not take (its queue was full) is asked again.
  backend_->dispatcher().call("dispatch", lock_call(), [this](app::Reply reply) {
    const bool locked = reply.ok();
    ui_.post([this, locked] {
      if (!window_ || !window_->alive()) return;
      if (locked) {
        window_->reload();
        return;
      }
      g_timeout_add_once(kLockRetryMs, [](gpointer self) { static_cast<Shell*>(self)->page_lost(); }, this);
    });
  });
}

void Shell::on_activate(GApplication*, gpointer data) {
  auto* self = static_cast<Shell*>(data);
  if (!self->activated_) {
    self->activated_ = true;  // our own launch: the window shows when the page is ready
    return;
  }
  // A later launch. A window that the page has not shown yet stays hidden;
  // it appears, focused, once the page is ready.
  if (self->window_ && self->window_->visible()) self->window_->present();
}

void Shell::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "odl");
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(&Shell::on_automation_web_view), data);
}

WebKitWebView* Shell::on_automation_web_view(WebKitAutomationSession*, gpointer data) {
  auto* self = static_cast<Shell*>(data);
  // The driver attaches to the one window; it never gets a second.
  return self->window_ && self->window_->alive() ? self->window_->view() : nullptr;
}

void Shell::emit(const std::string& event, json::Value payload) {
  ui_.post([this, event, payload = std::move(payload)] {
    if (window_ && window_->alive()) Bridge::deliver(window_->view(), event, payload);
  });
}

bool Shell::has_main_window() {
  return ui_.call([this] { return window_ && window_->alive(); });
}

bool Shell::show_main_window() {
  return ui_.call([this] {
    if (!window_ || !window_->alive()) return false;
    window_->present();
    return true;
  });
}

void Shell::destroy_main_window() {
  ui_.call([this] {
    if (window_) window_->destroy();
  });
}

Status Shell::apply_theme(protocol::Theme theme) {
  return ui_.call([this, theme]() -> Status {
    if (!window_ || !window_->alive()) return fail(app::kNoWindowText);
    window_->apply_theme(theme);
    return ok_status();
  });
}

// Those below wait on a worker for GTK's asynchronous answer. Should it
// never come (the loop has ended, the callback was dropped), a dialog counts
// as cancelled, as one closed without a response does; a link as not handed
// over; the keyboard as unavailable; the clipboard as unreadable.

Result<std::optional<std::filesystem::path>> Shell::run_dialog(const desktop::DialogRequest& request) {
  using Chosen = Result<std::optional<std::filesystem::path>>;
  return ui_.await<Chosen>([request](auto done) { desktop::gtk::run_file_dialog(request, std::move(done)); },
                           std::optional<std::filesystem::path>());
}

Status Shell::open_link(const std::string& url) {
  return ui_.await<Status>([url](auto done) { desktop::gtk::open_uri(url, std::move(done)); },
                           fail(desktop::kLinkHandOverText));
}

// Read on the UI thread, where the window and the display live; a read that
// cannot be handed over, or is dropped unrun, rejects the call.
app::Reply Shell::keyboard_state() {
  return ui_.await<app::Reply>(
      [this](auto done) {
        GtkWindow* window = window_ && window_->alive() ? window_->window() : nullptr;
        done(desktop::keyboard_state_json(desktop::gtk::read_keyboard_state(window)));
      },
      fail(desktop::kKeyboardUnavailableText));
}

Result<std::optional<std::vector<std::filesystem::path>>> Shell::clipboard_files() {
  return ui_.await<desktop::gtk::ClipboardFiles>(
      [](auto done) { desktop::gtk::read_clipboard_files(std::move(done)); },
      fail(desktop::kClipboardReadText));
}

Result<std::optional<SecretBytes>> Shell::clipboard_image() {
  return ui_.await<desktop::gtk::ClipboardImage>(
      [](auto done) { desktop::gtk::read_clipboard_image(std::move(done)); },
      fail(desktop::kClipboardReadText));
}

bool Shell::print_pdf(PdfPrinted done) {
  ui_.post([this, done = std::move(done)]() mutable {
    if (!window_ || !window_->alive()) {
      done(fail(app::kNoWindowText));
      return;
    }
    print_view_to_pdf(window_->view(), std::move(done));
  });
  return true;
}

}  // namespace odl::shell
