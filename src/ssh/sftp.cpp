#include "ssh/sftp.hpp"

#include <fcntl.h>
#include <libssh/libssh.h>
#include <libssh/sftp.h>

#include <chrono>
#include <future>

#include "core/fault.hpp"
#include "ssh/connection.hpp"

namespace ov {
namespace {

constexpr std::string_view kCannotOpenSftpChannel = "SSH 채널을 열 수 없어요: ";
constexpr std::string_view kCannotOpenSftp = "SFTP를 열 수 없어요: ";
constexpr std::string_view kCannotStartSftp = "SFTP를 시작할 수 없어요: ";
constexpr auto kSftpCloseLimit = std::chrono::seconds(5);

// The SFTP client's words for a failed request.
std::string sftp_error_text(sftp_session sftp) {
  switch (sftp_get_error(sftp)) {
    case SSH_FX_EOF: return "End of file";
    case SSH_FX_NO_SUCH_FILE: return "No such file";
    case SSH_FX_PERMISSION_DENIED: return "Permission denied";
    case SSH_FX_BAD_MESSAGE: return "Bad message";
    case SSH_FX_NO_CONNECTION: return "No connection";
    case SSH_FX_CONNECTION_LOST: return "Connection lost";
    case SSH_FX_OP_UNSUPPORTED: return "Operation unsupported";
    case SSH_FX_INVALID_HANDLE: return "Invalid handle";
    case SSH_FX_NO_SUCH_PATH: return "No such file or folder path";
    case SSH_FX_FILE_ALREADY_EXISTS: return "File already exists";
    case SSH_FX_WRITE_PROTECT: return "Write protected";
    case SSH_FX_NO_MEDIA: return "No media";
    case SSH_FX_FAILURE: return "Failure";
    default: {
      const char* text = ssh_get_error(sftp->session);
      return text && *text ? text : "SFTP request failed";
    }
  }
}

SftpAttributes sftp_attributes_of(sftp_attributes raw) {
  SftpAttributes a;
  a.size = raw->size;
  a.modified = raw->mtime64 ? raw->mtime64 : raw->mtime;
  a.permissions = raw->permissions;
  a.directory = raw->type == SSH_FILEXFER_TYPE_DIRECTORY;
  a.link = raw->type == SSH_FILEXFER_TYPE_SYMLINK;
  a.regular = raw->type == SSH_FILEXFER_TYPE_REGULAR;
  return a;
}

Result<SftpAttributes> stat_with(sftp_session sftp, const std::string& path, bool follow) {
  sftp_attributes raw = follow ? sftp_stat(sftp, path.c_str()) : sftp_lstat(sftp, path.c_str());
  if (!raw) return fail(sftp_error_text(sftp));
  SftpAttributes a = sftp_attributes_of(raw);
  sftp_attributes_free(raw);
  return a;
}

}  // namespace

SftpHandle::SftpHandle(std::shared_ptr<SshLink> link, sftp_session_struct* session, FairSlots::Permit permit)
    : link_(std::move(link)), session_(session), permit_(std::move(permit)) {}

SftpHandle::~SftpHandle() { close_sftp_later(*this); }

// The holder never waits: a background close of at most 5 seconds, and only
// then is the slot free again.
void close_sftp_later(SftpHandle& handle) {
  sftp_session session = std::exchange(handle.session_, nullptr);
  if (!session) return handle.permit_.release();
  auto closed = std::make_shared<std::promise<void>>();
  std::future<void> done = closed->get_future();
  handle.link_->post([session, closed](SshLink::Session) {
    sftp_free(session);
    closed->set_value();
  });
  struct Closing {
    std::shared_ptr<SshLink> link;
    std::future<void> done;
    FairSlots::Permit permit;
  };
  auto closing = std::make_shared<Closing>(Closing{handle.link_, std::move(done), std::move(handle.permit_)});
  end_ssh_in_background([closing] {
    closing->done.wait_for(kSftpCloseLimit);
    closing->permit.release();
    closing->link.reset();
  });
}

Result<SftpAttributes> SftpHandle::stat(std::string_view path) {
  return link_->call([&](SshLink::Session) { return stat_with(session_, std::string(path), true); });
}

Result<SftpAttributes> SftpHandle::lstat(std::string_view path) {
  return link_->call([&](SshLink::Session) { return stat_with(session_, std::string(path), false); });
}

Result<std::vector<SftpEntry>> SftpHandle::list_dir(std::string_view path) {
  return link_->call([&](SshLink::Session) -> Result<std::vector<SftpEntry>> {
    sftp_dir dir = sftp_opendir(session_, std::string(path).c_str());
    if (!dir) return fail(sftp_error_text(session_));
    std::vector<SftpEntry> entries;
    while (sftp_attributes raw = sftp_readdir(session_, dir)) {
      std::string name = raw->name ? raw->name : "";
      if (name != "." && name != "..") entries.push_back({name, sftp_attributes_of(raw)});
      sftp_attributes_free(raw);
    }
    bool complete = sftp_dir_eof(dir);
    std::string error = complete ? std::string() : sftp_error_text(session_);
    sftp_closedir(dir);
    if (!complete) return fail(error);
    return entries;
  });
}

Result<SftpFile> SftpHandle::open_read(std::string_view path) {
  sftp_file file = link_->call([&](SshLink::Session) { return sftp_open(session_, std::string(path).c_str(), O_RDONLY, 0); });
  if (!file) return fail(link_->call([&](SshLink::Session) { return sftp_error_text(session_); }));
  return SftpFile(shared_from_this(), file);
}

Result<SftpFile> SftpHandle::open_write(std::string_view path, uint32_t mode) {
  sftp_file file = link_->call([&](SshLink::Session) {
    return sftp_open(session_, std::string(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC, mode);
  });
  if (!file) return fail(link_->call([&](SshLink::Session) { return sftp_error_text(session_); }));
  return SftpFile(shared_from_this(), file);
}

Result<SftpFile> SftpHandle::open_new(std::string_view path, uint32_t mode) {
  sftp_file file = link_->call([&](SshLink::Session) {
    return sftp_open(session_, std::string(path).c_str(), O_WRONLY | O_CREAT | O_EXCL, mode);
  });
  if (!file) return fail(link_->call([&](SshLink::Session) { return sftp_error_text(session_); }));
  return SftpFile(shared_from_this(), file);
}

Result<> SftpHandle::mkdir(std::string_view path, uint32_t mode) {
  return link_->call([&](SshLink::Session) -> Result<> {
    if (sftp_mkdir(session_, std::string(path).c_str(), mode) != 0) return fail(sftp_error_text(session_));
    return {};
  });
}

Result<> SftpHandle::rename(std::string_view from, std::string_view to) {
  return link_->call([&](SshLink::Session) -> Result<> {
    if (sftp_rename(session_, std::string(from).c_str(), std::string(to).c_str()) != 0)
      return fail(sftp_error_text(session_));
    return {};
  });
}

Result<> SftpHandle::remove(std::string_view path) {
  return link_->call([&](SshLink::Session) -> Result<> {
    if (sftp_unlink(session_, std::string(path).c_str()) != 0) return fail(sftp_error_text(session_));
    return {};
  });
}

Result<> SftpHandle::rmdir(std::string_view path) {
  return link_->call([&](SshLink::Session) -> Result<> {
    if (sftp_rmdir(session_, std::string(path).c_str()) != 0) return fail(sftp_error_text(session_));
    return {};
  });
}

Result<std::string> SftpHandle::realpath(std::string_view path) {
  return link_->call([&](SshLink::Session) -> Result<std::string> {
    char* real = sftp_canonicalize_path(session_, std::string(path).c_str());
    if (!real) return fail(sftp_error_text(session_));
    std::string text = real;
    ssh_string_free_char(real);
    return text;
  });
}

SftpFile::SftpFile(SftpFile&& other) noexcept
    : owner_(std::move(other.owner_)), file_(std::exchange(other.file_, nullptr)) {}

SftpFile::~SftpFile() {
  if (!file_ || !owner_) return;
  sftp_file file = std::exchange(file_, nullptr);
  owner_->link_->post([file](SshLink::Session) { sftp_close(file); });
}

Result<std::string> SftpFile::read(size_t max) {
  if (!file_) return fail("the file is closed");
  return owner_->link_->call([&](SshLink::Session) -> Result<std::string> {
    std::string data(max, '\0');
    size_t got = 0;
    while (got < max) {
      size_t want = std::min(max - got, kSftpWriteChunk);
      ssize_t n = sftp_read(file_, data.data() + got, want);
      if (n < 0) return fail(sftp_error_text(owner_->session_));
      if (n == 0) break;
      got += static_cast<size_t>(n);
    }
    data.resize(got);
    return data;
  });
}

Result<> SftpFile::write(std::string_view data) {
  if (!file_) return fail("the file is closed");
  return owner_->link_->call([&](SshLink::Session) -> Result<> {
    while (!data.empty()) {
      size_t piece = std::min(data.size(), kSftpWriteChunk);
      ssize_t n = sftp_write(file_, data.data(), piece);
      if (n < 0) return fail(sftp_error_text(owner_->session_));
      data.remove_prefix(static_cast<size_t>(n));
    }
    return {};
  });
}

Result<> SftpFile::close() {
  if (!file_) return {};
  sftp_file file = std::exchange(file_, nullptr);
  return owner_->link_->call([&](SshLink::Session) -> Result<> {
    if (sftp_close(file) != SSH_NO_ERROR) return fail(sftp_error_text(owner_->session_));
    return {};
  });
}

Result<std::shared_ptr<SftpHandle>> start_sftp_session(SshConnection& connection, FairSlots::Permit permit) {
  auto started = connection.handle->call([&](SshLink::Session session) -> Result<sftp_session> {
    ssh_channel channel = ssh_channel_new(session);
    if (!channel) return fail(kCannotOpenSftpChannel, ssh_get_error(session));
    if (ssh_channel_open_session(channel) != SSH_OK) {
      std::string why = ssh_get_error(session);
      ssh_channel_free(channel);
      return fail(kCannotOpenSftpChannel, why);
    }
    if (ssh_channel_request_subsystem(channel, "sftp") != SSH_OK) {
      std::string why = ssh_get_error(session);
      ssh_channel_free(channel);
      return fail(kCannotOpenSftp, why);
    }
    sftp_session sftp = sftp_new_channel(session, channel);
    if (!sftp) {
      std::string why = ssh_get_error(session);
      ssh_channel_free(channel);
      return fail(kCannotStartSftp, why);
    }
    if (sftp_init(sftp) != SSH_OK) {
      std::string why = sftp_error_text(sftp);
      sftp_free(sftp);  // frees the channel too
      return fail(kCannotStartSftp, why);
    }
    return sftp;
  });
  if (!started) return fail(started.error());  // the permit goes back here
  return std::shared_ptr<SftpHandle>(new SftpHandle(connection.handle, *started, std::move(permit)));
}

Result<std::shared_ptr<SftpHandle>> ssh_session(SshConnection& connection) {
  std::lock_guard held(connection.shared_sftp_lock);
  if (connection.shared_sftp) return connection.shared_sftp;
  // its own single slot: the shared session never takes one of the four
  auto own = FairSlots::make(1);
  auto started = start_sftp_session(connection, own->acquire());
  if (!started) return started;
  connection.shared_sftp = *started;
  return started;
}

Result<std::shared_ptr<SftpHandle>> ssh_open_sftp(SshConnection& connection) {
  return start_sftp_session(connection, connection.sftp_slots->acquire());
}

void ssh_drop_session(SshConnection& connection) {
  std::shared_ptr<SftpHandle> dropped;
  {
    std::lock_guard held(connection.shared_sftp_lock);
    dropped = std::move(connection.shared_sftp);
  }
}

}  // namespace ov
