// The programs list of ~/.xscreensaver is one X resource: "programs:" and then one entry per
// line, every entry ending in "\n", every line but the last ending in a backslash that
// continues the value. xscreensaver-settings writes the whole list there and ends it with a
// blank line; the app-defaults form ends it with an entry that has no backslash.
#include "platform/xscreensaver_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace velmora::platform {

namespace {

namespace fs = std::filesystem;

struct Line {
    std::size_t begin = 0, end = 0;  // [begin, end) without the line break
};

std::vector<Line> splitLines(const std::string& text)
{
    std::vector<Line> lines;
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t end = text.find('\n', begin);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back({begin, end});
        begin = end + 1;
    }
    return lines;
}

std::string trimRight(std::string_view s)
{
    std::size_t end = s.size();
    while (end > 0 && (s[end - 1] == ' ' || s[end - 1] == '\t' || s[end - 1] == '\r'))
        --end;
    return std::string(s.substr(0, end));
}

bool endsWith(std::string_view s, std::string_view tail)
{
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// The program an entry runs: "[-] [visual:] ["Name"] command args \n\" gives command's file name.
std::string entryProgram(std::string_view entry)
{
    std::size_t i = 0;
    auto skipBlanks = [&] {
        while (i < entry.size() && (entry[i] == ' ' || entry[i] == '\t'))
            ++i;
    };
    skipBlanks();
    if (i < entry.size() && entry[i] == '-') {
        ++i;
        skipBlanks();
    }
    // A visual is one word ending in a colon.
    std::size_t word = i;
    while (word < entry.size() && entry[word] != ' ' && entry[word] != '\t' && entry[word] != ':' &&
           entry[word] != '"')
        ++word;
    if (word < entry.size() && entry[word] == ':') {
        i = word + 1;
        skipBlanks();
    }
    if (i < entry.size() && entry[i] == '"') {
        const std::size_t close = entry.find('"', i + 1);
        if (close == std::string_view::npos)
            return {};
        i = close + 1;
        skipBlanks();
    }
    std::size_t end = i;
    while (end < entry.size() && entry[end] != ' ' && entry[end] != '\t' && entry[end] != '\\')
        ++end;
    std::string_view command = entry.substr(i, end - i);
    const std::size_t slash = command.rfind('/');
    return std::string(slash == std::string_view::npos ? command : command.substr(slash + 1));
}

std::string readWhole(const fs::path& path, bool& ok)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    ok = in.is_open() && (in.good() || in.eof());
    return buffer.str();
}

}  // namespace

std::string programsFromDefaults(const std::string& defaultsText)
{
    const std::vector<Line> lines = splitLines(defaultsText);
    for (std::size_t n = 0; n < lines.size(); ++n) {
        const std::string_view line(defaultsText.data() + lines[n].begin, lines[n].end - lines[n].begin);
        if (line.rfind("*programs:", 0) != 0)
            continue;
        std::string out(line.substr(1));
        out += '\n';
        std::size_t last = n;
        while (endsWith(trimRight(std::string_view(defaultsText.data() + lines[last].begin,
                                                   lines[last].end - lines[last].begin)),
                        "\\")) {
            if (++last == lines.size())
                return {};  // continued past the end: no list to copy
            out.append(defaultsText, lines[last].begin, lines[last].end - lines[last].begin);
            out += '\n';
        }
        return out;
    }
    return {};
}

ProgramsEditResult addToXscreensaverPrograms(const std::string& text)
{
    ProgramsEditResult result;
    result.text = text;
    const std::vector<Line> lines = splitLines(text);
    std::size_t first = lines.size();
    for (std::size_t n = 0; n < lines.size(); ++n) {
        const std::string_view line(text.data() + lines[n].begin, lines[n].end - lines[n].begin);
        if (line.rfind("programs:", 0) == 0) {
            first = n;
            break;
        }
    }
    if (first == lines.size()) {
        result.outcome = ProgramsEdit::NoProgramsList;
        return result;
    }
    const auto lineText = [&](std::size_t n) {
        return trimRight(std::string_view(text.data() + lines[n].begin, lines[n].end - lines[n].begin));
    };
    // The resource ends at the first line that does not end in a backslash.
    std::size_t last = first;
    while (endsWith(lineText(last), "\\")) {
        if (last + 1 == lines.size()) {
            result.outcome = ProgramsEdit::Malformed;  // continued past the end of the file
            return result;
        }
        ++last;
    }
    const std::string head = lineText(first).substr(std::strlen("programs:"));
    if (last == first) {
        // Everything on one line: only an empty list can be extended here.
        if (head.find_first_not_of(" \t") != std::string::npos) {
            result.outcome = ProgramsEdit::Malformed;
            return result;
        }
    } else if (head.find_first_not_of(" \t") != head.size() - 1) {
        result.outcome = ProgramsEdit::Malformed;  // something other than blanks before the "\"
        return result;
    }
    for (std::size_t n = first + 1; n <= last; ++n) {
        std::string entry = lineText(n);
        if (entryProgram(entry) == "velmora") {
            result.outcome = ProgramsEdit::AlreadyListed;
            return result;
        }
        const std::string value = endsWith(entry, "\\") ? trimRight(entry.substr(0, entry.size() - 1)) : entry;
        if (!value.empty() && !endsWith(value, "\\n")) {
            result.outcome = ProgramsEdit::Malformed;  // an entry that does not end in \n
            return result;
        }
    }
    std::string out;
    if (last > first && lineText(last).empty()) {
        // As xscreensaver-settings writes it: every entry goes on with a backslash and a blank
        // line ends the list. The new entry becomes the last one before that line.
        out = text.substr(0, lines[last].begin) + kXscreensaverEntry + "\\\n" + text.substr(lines[last].begin);
        result.outcome = ProgramsEdit::Added;
        result.text = std::move(out);
        return result;
    }
    if (last == first) {
        // "programs:" with an empty value: it becomes a list of one.
        out = text.substr(0, lines[first].end) + "\t\\\n" + kXscreensaverEntry;
    } else {
        // The last line goes on with a backslash, and the new entry ends the list.
        out = text.substr(0, lines[last].begin) + lineText(last) + "\\\n" + kXscreensaverEntry;
    }
    out += lines[last].end < text.size() ? text.substr(lines[last].end) : std::string("\n");
    result.outcome = ProgramsEdit::Added;
    result.text = std::move(out);
    return result;
}

bool replaceFileAtomically(const std::string& path, const std::string& text, unsigned mode)
{
    const fs::path target(path);
    const std::string folder = target.parent_path().empty() ? "." : target.parent_path().string();
    std::string temp = folder + "/." + target.filename().string() + ".XXXXXX";
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = fchmod(fd, static_cast<mode_t>(mode & 07777)) == 0;
    for (std::size_t done = 0; ok && done < text.size();) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        done += n > 0 ? static_cast<std::size_t>(n) : 0;
    }
    ok = ok && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    if (!ok || rename(temp.c_str(), path.c_str()) != 0) {
        unlink(temp.c_str());
        return false;
    }
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return true;
}

InstallResult installIntoXscreensaver(const std::string& home, const std::string& defaults)
{
    InstallResult result;
    if (home.empty() || home.front() != '/') {
        result.message = "no home folder (HOME is not set to an absolute path)";
        return result;
    }
    const std::string shown = home + "/.xscreensaver";
    std::error_code error;
    const fs::path file = fs::weakly_canonical(shown, error);  // a link leads to the real file
    if (error) {
        result.message = "cannot follow " + shown + " (" + error.message() + "); nothing was changed.";
        return result;
    }
    struct stat info {};
    const bool exists = stat(file.c_str(), &info) == 0;
    if (!exists && errno != ENOENT) {
        result.message = "cannot read " + shown + " (" + std::strerror(errno) + "); nothing was changed.";
        return result;
    }
    if (exists && !S_ISREG(info.st_mode)) {
        result.message = shown + " is not a regular file; it was left as it is.";
        return result;
    }
    std::string text;
    if (exists) {
        bool read = false;
        text = readWhole(file, read);
        if (!read) {
            result.message = shown + " cannot be read; it was left as it is.";
            return result;
        }
    }
    ProgramsEditResult edit = addToXscreensaverPrograms(text);
    bool listWritten = false;
    if (edit.outcome == ProgramsEdit::NoProgramsList) {
        // The daemon uses the list of its defaults: that list is written into the file, as
        // xscreensaver-settings does when it saves, so that the entry can join it.
        bool read = false;
        const std::string list = programsFromDefaults(readWhole(defaults, read));
        if (!read || list.empty()) {
            result.message = "cannot take the programs list from " + defaults + " (" +
                             (read ? "it has no *programs: resource" : "it cannot be read") +
                             "); " + shown + " was left as it is.";
            return result;
        }
        std::string head = exists ? text : std::string("# XScreenSaver Preferences File\n");
        if (!head.empty() && head.back() != '\n')
            head += '\n';
        edit = addToXscreensaverPrograms(head + "\n" + list + "\n");
        listWritten = true;
    }
    switch (edit.outcome) {
    case ProgramsEdit::AlreadyListed:
        result.status = 0;
        result.message = "Velmora is already in the programs list of " + shown + "; nothing was changed.";
        return result;
    case ProgramsEdit::NoProgramsList:
    case ProgramsEdit::Malformed:
        result.message = "the programs: list of " + (listWritten ? defaults : shown) +
                         " does not read as a list of programs; " + shown +
                         " was left as it is. Add this line to the list by hand:\n" + kXscreensaverEntry + "\\";
        return result;
    case ProgramsEdit::Added:
        break;
    }
    // A new file gets the mode new files get (0666 less the umask), as the settings program's do.
    mode_t mode = info.st_mode;
    if (!exists) {
        const mode_t mask = umask(022);
        umask(mask);
        mode = 0666 & ~mask;
    }
    if (!replaceFileAtomically(file.string(), edit.text, mode)) {
        result.message = "cannot write " + file.string() + " (" + std::strerror(errno) +
                         "); the file was left as it is.";
        return result;
    }
    result.status = 0;
    const std::string how = !exists ? "Wrote " + shown + " with the programs list of " + defaults + " and"
                            : listWritten ? "Added the programs list of " + defaults + " to " + shown + " and"
                                          : "Added \"Velmora\" to the programs list of " + shown + ".";
    result.message = (listWritten ? how + " \"Velmora\" in it." : how) +
                     " Open xscreensaver-settings and pick Velmora in the list.";
    return result;
}

}  // namespace velmora::platform
