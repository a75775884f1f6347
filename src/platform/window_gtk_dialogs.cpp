// The file dialogs the page opens on Linux: GTK's native file chooser, its
// filters built from the page's options, and its answer to the page's call.
#include <gtk/gtk.h>

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/window_gtk.hpp"
#include "platform/window_probe.hpp"

namespace ov::platform::gtk_window {

// Answers the page's dialog call: the chosen path, the list when several may
// be chosen, or null when the dialog was cancelled.
void finish_dialog(Run& run, std::optional<std::vector<std::string>> chosen, bool multiple) {
  if (!run.dialog) return;
  GtkFileChooserNative* dialog = std::exchange(run.dialog, nullptr);
  nlohmann::json result = nullptr;
  if (chosen && multiple) result = *chosen;
  if (chosen && !multiple && !chosen->empty()) result = chosen->front();
  finish_call(run, std::exchange(run.dialog_call, 0), true, result.dump());
  gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(dialog));
  g_object_unref(dialog);
}

namespace {

void on_dialog_response(GtkNativeDialog* native, gint response, gpointer data) {
  Run& run = run_of(data);
  if (GTK_FILE_CHOOSER_NATIVE(native) != run.dialog) return;
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
  std::optional<std::vector<std::string>> chosen;
  if (response == GTK_RESPONSE_ACCEPT) {
    chosen.emplace();
    GSList* files = gtk_file_chooser_get_filenames(chooser);
    for (GSList* f = files; f; f = f->next) {
      chosen->push_back(static_cast<char*>(f->data));
      g_free(f->data);
    }
    g_slist_free(files);
  }
  finish_dialog(run, std::move(chosen), gtk_file_chooser_get_select_multiple(chooser));
}

// One character of a file name as a pattern that matches only that character.
std::string glob_literal(char c) {
  return c == '*' || c == '?' || c == '[' || c == '\\' ? std::string("[") + c + "]" : std::string(1, c);
}

}  // namespace

// {title?, filters?: [{name, extensions?, names?}], multiple?, directory?, defaultPath?}
// With `save` the dialog asks where a new file goes: defaultPath is then the
// proposed name, or a path whose folder is opened and whose name is proposed.
std::optional<std::string> open_dialog(const RunPtr& run, const nlohmann::json& options,
                                       std::uint64_t call, bool save) {
  if (run->dialog) return "이미 파일 고르기 창이 열려 있어요.";
  const bool directory = !save && options.value("directory", false);
  const std::string title = options.value("title", "");
  auto* dialog = gtk_file_chooser_native_new(
      title.c_str(), GTK_WINDOW(run->window),
      save ? GTK_FILE_CHOOSER_ACTION_SAVE
           : (directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN),
      nullptr, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_select_multiple(chooser, !save && options.value("multiple", false));
  if (save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  if (auto filters = options.find("filters"); filters != options.end() && filters->is_array()) {
    for (const auto& entry : *filters) {
      if (!entry.is_object()) continue;
      GtkFileFilter* filter = gtk_file_filter_new();
      gtk_file_filter_set_name(filter, entry.value("name", "").c_str());
      for (const auto& ext : entry.value("extensions", nlohmann::json::array()))
        if (ext.is_string()) {
          // extensions match in any letter case, as on the desktop the app comes from
          std::string pattern = "*.";
          for (char c : ext.get<std::string>())
            pattern += std::isalpha(static_cast<unsigned char>(c))
                           ? std::string("[") + static_cast<char>(std::tolower(c)) +
                                 static_cast<char>(std::toupper(c)) + "]"
                           : glob_literal(c);
          gtk_file_filter_add_pattern(filter, pattern.c_str());
        }
      // whole file names, for programs that have no extension here (java)
      for (const auto& name : entry.value("names", nlohmann::json::array()))
        if (name.is_string()) {
          std::string pattern;
          for (char c : name.get<std::string>()) pattern += glob_literal(c);
          gtk_file_filter_add_pattern(filter, pattern.c_str());
        }
      gtk_file_chooser_add_filter(chooser, filter);
    }
  }
  if (auto path = options.find("defaultPath"); path != options.end() && path->is_string()) {
    std::error_code ec;
    const std::string text = path->get<std::string>();
    if (save) {
      const std::filesystem::path proposed(text);
      if (proposed.has_parent_path() && std::filesystem::is_directory(proposed.parent_path(), ec))
        gtk_file_chooser_set_current_folder(chooser, proposed.parent_path().c_str());
      if (proposed.has_filename()) gtk_file_chooser_set_current_name(chooser, proposed.filename().c_str());
    } else if (std::filesystem::is_directory(text, ec))
      gtk_file_chooser_set_current_folder(chooser, text.c_str());
    else if (std::filesystem::exists(text, ec))
      gtk_file_chooser_set_filename(chooser, text.c_str());
  }
  run->dialog = dialog;
  run->dialog_call = call;
  g_signal_connect_data(dialog, "response", G_CALLBACK(on_dialog_response), hold(run), release,
                        GConnectFlags(0));
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
  return std::nullopt;
}

}  // namespace ov::platform::gtk_window

namespace ov::platform {

// ---- test access -------------------------------------------------------------

void read_dialog_filter(Window& window, std::vector<std::string> names,
                        std::function<void(std::string, std::vector<bool>)> done) {
  using namespace gtk_window;
  const RunPtr* run = run_behind(window);
  if (!run) return;
  post(*run, [names = std::move(names), done = std::move(done)](Run& r) {
    GtkFileFilter* filter = r.dialog ? gtk_file_chooser_get_filter(GTK_FILE_CHOOSER(r.dialog)) : nullptr;
    std::string label;
    std::vector<bool> passed;
    if (filter) {
      if (const char* name = gtk_file_filter_get_name(filter)) label = name;
      for (const auto& name : names) {
        GtkFileFilterInfo info{};
        info.contains = GTK_FILE_FILTER_DISPLAY_NAME;
        info.display_name = name.c_str();
        passed.push_back(gtk_file_filter_filter(filter, &info));
      }
    }
    done(std::move(label), std::move(passed));
  });
}

void answer_open_dialog(Window& window, std::optional<std::vector<std::string>> chosen) {
  using namespace gtk_window;
  if (const RunPtr* run = run_behind(window))
    post(*run, [chosen = std::move(chosen)](Run& r) mutable {
      if (!r.dialog) return;
      const bool multiple = gtk_file_chooser_get_select_multiple(GTK_FILE_CHOOSER(r.dialog));
      finish_dialog(r, std::move(chosen), multiple);
    });
}

}  // namespace ov::platform
