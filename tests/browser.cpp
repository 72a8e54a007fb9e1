/*
 * Drives a headless Chromium as a child process over two pipes: it loads pages, runs script in
 * them, clicks, presses Enter, and saves pictures and PDFs. Every command goes through send, which
 * writes JSON ended by a null byte and then takes messages from nextMessage until the reply with
 * its number comes. The requests a page makes are noted by nextMessage as it reads, so they are
 * gathered only while some command waits for its reply. The constructor starts the process and
 * attaches to a tab, whose session goes with the commands after that; stop ends the process and
 * removes its profile folder. Replies are searched as text, not parsed.
 */
#include "browser.h"

#include "wiring.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace browser {

namespace {

constexpr int waitMs = 30000; // for any one answer of the browser's

std::string jsonText(std::string const& text)
{
    std::string result = "\"";
    for (char const c : text) {
        // Unsigned, since where char is signed a UTF-8 byte such as 0xc3 would be negative, pass
        // for less than 0x20 and be escaped.
        auto const byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            result += '\\';
            result += c;
        } else if (byte < 0x20) {
            std::array<char, 8> code{};
            (void)std::snprintf(code.data(), code.size(), "\\u%04x", byte);
            result += code.data();
        } else {
            result += c;
        }
    }
    return result + "\"";
}

// The JSON string that begins at `at`, just past its opening quote, undone; \u escapes beyond
// ASCII are written as UTF-8.
std::string unquoted(std::string const& json, std::size_t at)
{
    std::string result;
    // An escaped quote is taken together with its backslash inside the loop, so only a bare quote
    // ends the string; without one, the rest of `json` is taken.
    for (; at < json.size() && json[at] != '"'; ++at) {
        if (json[at] != '\\' || at + 1 == json.size()) {
            result += json[at];
            continue;
        }
        char const c = json[++at];
        switch (c) {
        case 'n':
            result += '\n';
            break;
        case 't':
            result += '\t';
            break;
        case 'r':
            result += '\r';
            break;
        case 'b':
            result += '\b';
            break;
        case 'f':
            result += '\f';
            break;
        case 'u': {
            auto const code = std::stoul(json.substr(at + 1, 4), nullptr, 16);
            // This leaves `at` on the last hex digit, and the loop's own step moves past it.
            at += 4;
            if (code < 0x80) {
                result += static_cast<char>(code);
            } else if (code < 0x800) {
                result += static_cast<char>(0xc0 | (code >> 6));
                result += static_cast<char>(0x80 | (code & 0x3f));
            } else {
                result += static_cast<char>(0xe0 | (code >> 12));
                result += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
                result += static_cast<char>(0x80 | (code & 0x3f));
            }
            break;
        }
        default:
            result += c; // \" \\ \/
        }
    }
    return result;
}

// The string value of the first `name` in `json` after `from`, or nothing.
std::string stringOf(std::string const& json, char const* name, std::size_t from = 0)
{
    // Matches only JSON written without spaces around the colon, and only a value that is a
    // string; a number under the same name is not found.
    std::string const opening = "\"" + std::string(name) + "\":\"";
    std::size_t const at = json.find(opening, from);
    return at == std::string::npos ? std::string() : unquoted(json, at + opening.size());
}

// Each character adds six bits, and a byte goes out as soon as eight are waiting. For "TWE=", T
// and W make 12 bits, which give 'M' and leave 4; E makes them 10, which give 'a', and the last 2
// are dropped.
std::string decodedBase64(std::string const& text)
{
    std::string bytes;
    unsigned value = 0;
    int bits = 0;
    for (char const c : text) {
        std::size_t const digit =
            std::string_view("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/")
                .find(c);
        if (digit == std::string_view::npos) {
            continue; // padding
        }
        // Bits already written stay in `value` above the waiting ones; the mask below removes
        // them, and the shift pushes them out in time.
        value = (value << 6) | static_cast<unsigned>(digit);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes += static_cast<char>((value >> bits) & 0xff);
        }
    }
    return bytes;
}

void writeFile(std::filesystem::path const& path, std::string const& bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream file(path, std::ios::binary);
    file << bytes;
    // Flushed here, since a write that fails only when the stream is destroyed would go unnoticed.
    if (!file.flush()) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

} // namespace

std::string installed()
{
    return harness::onPath("chromium");
}

Browser::Browser(std::string const& chromium)
{
    // mkdtemp replaces the X's in place, so `folder` then names the directory that it made.
    std::string folder = (std::filesystem::temp_directory_path() / "explain-page-XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) {
        harness::failWithErrno("mkdtemp");
    }
    profileDir_ = folder;
    harness::Pipe commands = harness::makePipe();
    harness::Pipe responses = harness::makePipe();
    // The network is cut off: no name resolves, and every request goes to a proxy that is not
    // there. A page that needed anything from elsewhere would show it broken, and its request
    // is recorded all the same.
    std::vector<std::string> args = {chromium,
                                     "--headless",
                                     "--disable-gpu",
                                     "--no-first-run",
                                     "--no-default-browser-check",
                                     "--disable-background-networking",
                                     "--disable-component-update",
                                     "--disable-extensions",
                                     "--disable-sync",
                                     "--host-resolver-rules=MAP * ~NOTFOUND",
                                     "--proxy-server=127.0.0.1:9",
                                     "--user-data-dir=" + profileDir_,
                                     "--remote-debugging-pipe",
                                     "about:blank"};
    if (geteuid() == 0) {
        args.emplace_back("--no-sandbox"); // Chromium's sandbox will not run as root
    }
    // These pointers lead into the strings of `args`, which must not change from here on. The list
    // is built before the fork, so the child has nothing to allocate, and ends with the null that
    // execv needs.
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (auto& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ == -1) {
        harness::failWithErrno("fork");
    }
    if (pid_ == 0) {
        // Chromium reads commands from descriptor 3 and answers on 4.
        int const in = fcntl(commands.read.get(), F_DUPFD, 10);
        // Copied to 10 or above first: a pipe's end may itself be descriptor 3 or 4, and the dup2
        // calls below would overwrite it before it was used.
        int const out = fcntl(responses.write.get(), F_DUPFD, 10);
        int const quiet = ::open("/dev/null", O_WRONLY);
        // The child leads a process group of its own, which lets stop kill it and its helpers by
        // the one number.
        if (in == -1 || out == -1 || quiet == -1 || dup2(in, 3) == -1 || dup2(out, 4) == -1 ||
            dup2(quiet, STDOUT_FILENO) == -1 || dup2(quiet, STDERR_FILENO) == -1 ||
            setpgid(0, 0) == -1) {
            _exit(127);
        }
        execv(argv[0], argv.data());
        // Reached only if execv fails. _exit, not exit, so that the child neither flushes its
        // copies of the parent's buffers nor runs the parent's exit handlers.
        _exit(127);
    }
    commands_ = std::move(commands.write);
    responses_ = std::move(responses.read);
    try {
        attach();
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the process and
        // its folder are cleared away here.
        stop();
        throw;
    }
}

// Until session_ is set, commands go to the browser itself; after that, to the new tab. The
// flattened mode is what lets send name the session beside the command's number. Without
// Network.enable there would be no request events for nextMessage to note.
void Browser::attach()
{
    std::string const target = send("Target.createTarget", R"({"url":"about:blank"})");
    std::string const attached =
        send("Target.attachToTarget",
             R"({"targetId":)" + jsonText(stringOf(target, "targetId")) + R"(,"flatten":true})");
    session_ = stringOf(attached, "sessionId");
    send("Page.enable", "{}");
    send("Network.enable", "{}");
}

Browser::~Browser()
{
    stop();
}

// Asks the browser to close, gives it five seconds, then kills what is left of its group. If the
// loop has already reaped the child, the last waitpid just fails at once; otherwise it waits for
// the killed one. The folder goes last, after the process that uses it.
void Browser::stop() noexcept
{
    try {
        // Browser.close is for the browser, not for the tab, so it is sent without a session.
        session_.clear();
        send("Browser.close", "{}");
    } catch (std::exception const&) {
        // it is stopped below all the same
    }
    commands_.reset();
    responses_.reset();
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    (void)kill(-pid_, SIGKILL); // its helpers too, which are in its process group
    (void)waitpid(pid_, &status, 0);
    // With an error code, a folder that cannot be removed is passed over; an exception leaving
    // this noexcept function would end the program.
    std::error_code ignored;
    std::filesystem::remove_all(profileDir_, ignored);
}

// One read may bring part of a message or several, so buffer_ keeps what follows the first null
// byte for the next call. The message is returned without its null.
std::string Browser::nextMessage()
{
    for (;;) {
        std::size_t const end = buffer_.find('\0');
        if (end != std::string::npos) {
            std::string message = buffer_.substr(0, end);
            buffer_.erase(0, end + 1);
            if (message.find(R"("method":"Network.requestWillBeSent")") != std::string::npos) {
                // The search starts at the request object, so that a "url" earlier in the event is
                // not taken for the request's own.
                requests_.push_back(stringOf(message, "url", message.find(R"("request":{)")));
            }
            return message;
        }
        // The limit is for each wait: every chunk that arrives starts it anew.
        pollfd ready{responses_.get(), POLLIN, 0};
        int const polled = poll(&ready, 1, waitMs);
        if (polled == 0) {
            throw std::runtime_error("chromium did not answer within 30 seconds");
        }
        std::array<char, 65536> chunk{};
        // A failed poll is treated as a failed read; a read of 0 bytes means that the other end is
        // closed.
        ssize_t const got = polled == -1 ? -1 : read(responses_.get(), chunk.data(), chunk.size());
        if (got <= 0) {
            throw std::runtime_error("chromium ended, or could not be read from");
        }
        buffer_.append(chunk.data(), static_cast<std::size_t>(got));
    }
}

// `params` must be a JSON object already, since it is put in as it stands. The whole reply is
// returned, for stringOf to search; events and replies to other commands met on the way are
// dropped.
std::string Browser::send(std::string const& method, std::string const& params)
{
    int const id = ++lastId_;
    std::string message = R"({"id":)" + std::to_string(id) + R"(,"method":)" + jsonText(method) +
                          R"(,"params":)" + params +
                          (session_.empty() ? "" : R"(,"sessionId":)" + jsonText(session_)) + "}";
    message += '\0';
    // A pipe may take only part of a long message, so the rest is written in further turns.
    for (std::size_t sent = 0; sent < message.size();) {
        ssize_t const wrote = write(commands_.get(), message.data() + sent, message.size() - sent);
        if (wrote <= 0) {
            harness::failWithErrno("cannot send chromium " + method);
        }
        sent += static_cast<std::size_t>(wrote);
    }
    // The comma keeps command 1 from taking the reply to command 12 for its own. This relies on
    // the number coming first in a reply.
    std::string const start = R"({"id":)" + std::to_string(id) + ",";
    for (;;) {
        std::string reply = nextMessage();
        if (reply.rfind(start, 0) != 0) {
            continue;
        }
        // An error counts only directly after the number; the same text deeper in a result is
        // data.
        if (reply.find(R"("error":{)") == start.size()) {
            throw std::runtime_error(method + " failed: " + stringOf(reply, "message"));
        }
        return reply;
    }
}

void Browser::open(std::string const& url, int width)
{
    // Cleared before the navigation, so that the new page's own requests are kept. The width is
    // set before it too, so that the page is laid out at that width from the start.
    requests_.clear();
    emulate("screen", width);
    send("Page.navigate", R"({"url":)" + jsonText(url) + "}");
    // The load of the blank tab it started with may still be reported, so the page itself is
    // waited for.
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (evaluate("document.readyState + ' ' + location.href") != "complete " + url) {
        if (std::chrono::steady_clock::now() > deadline) {
            throw std::runtime_error(url + " did not load within 30 seconds");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// String() makes every result text, since stringOf would not find a bare number. It also means
// that `expression` must be a single expression, not statements, and that a promise is not waited
// for.
std::string Browser::evaluate(std::string const& expression)
{
    std::string const reply =
        send("Runtime.evaluate", R"({"expression":)" + jsonText("String(" + expression + ")") +
                                     R"(,"returnByValue":true})");
    // A script that throws still gets an ordinary reply, with the exception inside it, so send
    // does not notice.
    if (reply.find(R"("exceptionDetails":)") != std::string::npos) {
        throw std::runtime_error("the page's script failed: " + stringOf(reply, "description") +
                                 " in " + expression);
    }
    return stringOf(reply, "value");
}

// `element` is a JavaScript expression for the element. It is scrolled into view first because
// mouse positions count from the viewport's corner. The point is halfway across and 4 pixels below
// the top: a box at left 100, top 200 and 50 wide is clicked at 125,204.
void Browser::click(std::string const& element)
{
    std::string const at = evaluate("(() => { const e = " + element +
                                    "; e.scrollIntoView({block: 'center'});"
                                    " const r = e.getBoundingClientRect();"
                                    " return (r.left + r.width / 2) + ',' + (r.top + 4); })()");
    std::string const where = R"("x":)" + at.substr(0, at.find(',')) + R"(,"y":)" +
                              at.substr(at.find(',') + 1) + R"(,"button":"left","clickCount":1)";
    send("Input.dispatchMouseEvent", R"({"type":"mousePressed",)" + where + "}");
    send("Input.dispatchMouseEvent", R"({"type":"mouseReleased",)" + where + "}");
}

// Key events go to whatever has the focus, so the element is given it first. The raw string sends
// \r as a JSON escape, the text that the key types.
void Browser::pressEnter(std::string const& element)
{
    evaluate("(" + element + ").focus()");
    std::string const key =
        R"("key":"Enter","code":"Enter","windowsVirtualKeyCode":13,"nativeVirtualKeyCode":13)";
    send("Input.dispatchKeyEvent", R"({"type":"keyDown","text":"\r",)" + key + "}");
    send("Input.dispatchKeyEvent", R"({"type":"keyUp",)" + key + "}");
}

// Holds until the next call; open sets the medium back to "screen". At a scale factor of 1, a CSS
// pixel is one pixel of a screenshot.
void Browser::emulate(char const* media, int width)
{
    send("Emulation.setEmulatedMedia", R"({"media":)" + jsonText(media) + "}");
    send("Emulation.setDeviceMetricsOverride", R"({"width":)" + std::to_string(width) +
                                                   R"(,"height":900,"deviceScaleFactor":1,)"
                                                   R"("mobile":false})");
}

void Browser::screenshot(std::string const& path)
{
    // The size of the whole document, as "1280,3000", is split at its comma into the clip's width
    // and height, which may reach beyond the 900 pixels of the viewport.
    std::string const size = evaluate("document.documentElement.scrollWidth + ',' + "
                                      "document.documentElement.scrollHeight");
    std::string const reply =
        send("Page.captureScreenshot",
             R"({"format":"png","captureBeyondViewport":true,"clip":{"x":0,"y":0,"width":)" +
                 size.substr(0, size.find(',')) + R"(,"height":)" +
                 size.substr(size.find(',') + 1) + R"(,"scale":1}})");
    writeFile(path, decodedBase64(stringOf(reply, "data")));
}

void Browser::printToPdf(std::string const& path)
{
    // The paper is A4, in inches. Backgrounds are asked for because printing leaves them out by
    // default.
    std::string const reply = send(
        "Page.printToPDF", R"({"paperWidth":8.27,"paperHeight":11.69,"printBackground":true})");
    writeFile(path, decodedBase64(stringOf(reply, "data")));
}

} // namespace browser
