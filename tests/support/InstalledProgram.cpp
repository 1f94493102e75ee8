/*
 * Sets up a private copy of the built zeitsync in a temporary directory, with a config directory
 * and an optional firmen.ini. It runs that copy with the configuration, lock and state places
 * pointing into the directory. Run, RunWithClosedOutput and Start each add the same three
 * variables before handing over to the process helpers. LogMessages strips the leading part from
 * console lines.
 */
#include "support/InstalledProgram.h"

#include <unistd.h>

#include <filesystem>

namespace zs::test {

// Lines end in CRLF. Connection number 2 gives the section [CONNECTION2].
std::string EmbeddedFirmenIni(const std::string& databasePath, int connectionNumber) {
    return "[CONNECTION" + std::to_string(connectionNumber) +
           "]\r\nText=Testfirma\r\nServer=EMBEDDED\r\nDataBase=" + databasePath + "\r\n";
}

InstalledProgram::InstalledProgram(const std::string& databasePath) {
    namespace fs = std::filesystem;
    executable_ = dir_.file("zeitsync");
    std::error_code ec;
    // A hard link avoids copying. When linking fails, for example across file systems, the file is
    // copied instead, and a failed copy throws.
    fs::create_hard_link(BuiltProgram("zeitsync"), executable_, ec);
    if (ec)
        fs::copy_file(BuiltProgram("zeitsync"), executable_);
    fs::create_directories(dir_.file("config"));
    if (!databasePath.empty())
        WriteFirmenIni(EmbeddedFirmenIni(databasePath));
}

std::string InstalledProgram::LockPlace() const {
    if (geteuid() == 0)
        return "/run/zeitsync (Sperrverzeichnis des Rechners)";
    return dir_.path() + " (ZEITSYNC_LOCK_DIR)";
}

void InstalledProgram::WriteFirmenIni(const std::string& content) const {
    WriteFile(dir_.file("firmen.ini"), content);
}

ProcessResult InstalledProgram::Run(const std::vector<std::string>& args,
                                    std::map<std::string, std::string> env) const {
    // emplace leaves in place a key the caller already gave, so the caller's env wins, and an
    // empty value there removes the variable from the child.
    env.emplace("XDG_CONFIG_HOME", dir_.file("config"));
    env.emplace("ZEITSYNC_LOCK_DIR", dir_.path());
    env.emplace("ZEITSYNC_STATE_DIR", StateDirectory());
    return RunProcess(executable_, args, env, dir_.path());
}

ProcessResult InstalledProgram::RunWithClosedOutput(const std::vector<std::string>& args,
                                                    std::map<std::string, std::string> env) const {
    env.emplace("XDG_CONFIG_HOME", dir_.file("config"));
    env.emplace("ZEITSYNC_LOCK_DIR", dir_.path());
    env.emplace("ZEITSYNC_STATE_DIR", StateDirectory());
    return RunProcessWithClosedOutput(executable_, args, env, dir_.path());
}

std::unique_ptr<BackgroundProcess> InstalledProgram::Start(
    const std::vector<std::string>& args, std::map<std::string, std::string> env) const {
    env.emplace("XDG_CONFIG_HOME", dir_.file("config"));
    env.emplace("ZEITSYNC_LOCK_DIR", dir_.path());
    env.emplace("ZEITSYNC_STATE_DIR", StateDirectory());
    return std::make_unique<BackgroundProcess>(executable_, args, env, dir_.path());
}

std::vector<std::string> LogMessages(const std::string& output) {
    std::vector<std::string> messages;
    for (std::size_t pos = 0; pos < output.size();) {
        std::size_t end = output.find("\r\n", pos);
        if (end == std::string::npos)
            end = output.size();
        const std::string line = output.substr(pos, end - pos);
        // The message follows the first two blanks: "10:00:00  Start" gives "Start". A line
        // without two blanks is kept whole, and a last line without CRLF is read to the end.
        const std::size_t blanks = line.find("  ");
        messages.push_back(blanks == std::string::npos ? line : line.substr(blanks + 2));
        pos = end + 2;
    }
    return messages;
}

}  // namespace zs::test
