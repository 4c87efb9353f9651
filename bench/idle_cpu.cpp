// What an idle game costs: the start menu in a hidden window under software GL
// (frames a second and CPU, with the frame cap and without it, as before the
// cap), and a headless client joined to a dedicated server on loopback (CPU of
// the client and of the server, each as a share of one core).
//
//   bench_idle_cpu [seconds=10]
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_process.h"
#include "core/main_loop.h"
#include "core/scene_tree.h"
#include "os/worker_pool.h"
#include "render/renderer.h"
#include "render/window.h"
#include "root/main.h"
#include "ui/gui.h"
#include "ui/ui_renderer.h"

extern char** environ;

namespace {

// Steady clock, so deadlines and spans measured with it aren't disturbed when the system time is
// changed.
double wall_now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Sums user and system time over all threads of this process. Divided by elapsed time it gives
// cores, which can pass 1 when several threads work at once.
double own_cpu() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    auto s = [](const timeval& t) { return t.tv_sec + t.tv_usec * 1e-6; };
    return s(u.ru_utime) + s(u.ru_stime);
}

// A file that can't be opened reads as an empty string, so a caller may poll for output before it
// exists.
std::string read_file(const std::string& path) {
    std::ifstream f(path);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// Starts the game binary headless with its output in `out`; -1 on failure.
pid_t spawn_game(const std::string& bin, std::vector<std::string> args, const std::string& home,
                 const std::string& out) {
    args.insert(args.begin(), bin);
    // This list is the child's whole environment: nothing is inherited from the benchmark, so a
    // variable the game needs must be added here. Both home entries point at the caller's folder.
    std::vector<std::string> env{"XDG_DATA_HOME=" + home, "HOME=" + home, "SDL_VIDEODRIVER=offscreen"};
    // These hold bare pointers into the strings of `args` and `env`. Neither vector may change
    // once the pointers are taken, until posix_spawn has returned; each list ends in a null
    // pointer.
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&fa, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // posix_spawn returns its error code instead of setting errno, and `bin` is used as a path
    // with no search through PATH.
    int rc = posix_spawn(&pid, bin.c_str(), &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    return rc == 0 ? pid : -1;
}

// Rereads the whole file every 50 ms, so text written before the call counts too. Returns false
// once `seconds` have passed without a match.
bool wait_for_text(const std::string& path, const std::string& text, double seconds) {
    double end = wall_now() + seconds;
    while (wall_now() < end) {
        if (read_file(path).find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

void stop(pid_t pid) {
    // A failed spawn arrives here as -1, and kill(-1) would signal every process this user may
    // signal.
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    int status = 0;
    // Up to 100 waits of 20 ms, about 2 seconds, for the process to end by itself. Collecting it
    // with waitpid also keeps it from staying behind as a zombie.
    for (int i = 0; i < 100; ++i) {
        if (waitpid(pid, &status, WNOHANG) == pid) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
}

// The start menu in a hidden window, drawn by the game's own hooks.
void menu_in_hidden_window(double seconds, int width, int height) {
    eng::SceneTree tree;
    eng::MainLoop loop(tree);
    loop.hooks().begin_frame = [] { eng::workers().drain(); };
    eng::WindowOptions o;
    o.hidden = true;  // the game's other options: vsync asked for, the default cap
    o.width = width;
    o.height = height;
    std::string err;
    auto window = eng::Window::open(o, &err);
    // Each step runs only if the one before succeeded, so testing `ui` alone covers all three and
    // `err` tells of the step that failed.
    auto renderer = window ? eng::Renderer::create_gl(*window, &err) : nullptr;
    auto ui = renderer ? eng::UiRenderer::create_gl(*window, &err) : nullptr;
    if (!ui) {
        std::printf("menu: no window to draw in: %s\n", err.c_str());
        return;
    }
    eng::Gui& gui = eng::Gui::of(tree);
    gui.set_viewport_size(eng::Vec2(window->size()));
    int frames = 0;
    loop.hooks().poll_events = [&](std::vector<eng::InputEvent>& out) { window->poll_events(out); };
    loop.hooks().draw_frame = [&] {
        window->frame([&] {
            renderer->set_viewport_size(window->size());
            renderer->draw(tree);
            ui->draw(tree);
        });
        // Counts drawn frames, not loop iterations; `measure` sets it back to zero after settling.
        ++frames;
    };
    auto* root = static_cast<vq::main*>(tree.root()->add_child(std::make_unique<vq::main>(std::vector<std::string>{})));
    std::printf("menu: window %dx%d, refresh %.0f Hz (0 = unknown), GL %s\n", window->size().x, window->size().y,
                window->refresh_rate(), window->gl_version().c_str());

    auto measure = [&](const char* name, int cap) {
        window->set_max_fps(cap);
        // One second runs unmeasured after the cap changes, so start-up work and the switch stay
        // out of the figures.
        double settle = wall_now() + 1.0;
        while (wall_now() < settle) loop.iteration();
        frames = 0;
        double t0 = wall_now(), c0 = own_cpu();
        while (wall_now() - t0 < seconds) loop.iteration();
        // Divides by the time really elapsed, since the last iteration can run past `seconds`.
        // With 600 frames and 5 s of processor time in 10 s it prints 60.0 frames/s and 0.50
        // cores.
        double t = wall_now() - t0, c = own_cpu() - c0;
        std::printf("menu %4dx%-4d %-9s cap=%5.1f  frames/s=%6.1f  cpu=%5.2f cores\n", width, height, name, window->frame_cap(), frames / t,
                    c / t);
    };
    measure("capped", 0);
    measure("uncapped", -1);
    // The game leaves the tree while the window, both renderers and the loop still exist; those
    // locals are destroyed only on return.
    tree.root()->remove_child(root).reset();
}

void client_on_loopback(double seconds, const std::string& bin) {
    char tmpl[] = "/tmp/vq_idle_XXXXXX";
    const char* made = mkdtemp(tmpl);
    if (!made) return;
    std::string dir = made;
    int port = bench::free_port(), lan = bench::free_port();
    std::string server_out = dir + "/servidor.txt", client_out = dir + "/cliente.txt";
    pid_t server = spawn_game(bin,
                              {"--servidor", "--puerto=" + std::to_string(port), "--escuchar=127.0.0.1",
                               "--anuncio=127.0.0.1:" + std::to_string(lan)},
                              dir, server_out);
    // Readiness is read from the server's own output, so this text must match what the game
    // prints. A failed spawn skips the wait, and `stop` accepts its -1.
    if (server < 0 || !wait_for_text(server_out, "escuchando en el puerto", 60)) {
        std::printf("client: the server did not start\n");
        stop(server);
        return;
    }
    pid_t client = spawn_game(bin, {"--unir=127.0.0.1:" + std::to_string(port), "--nombre=Banco"}, dir, client_out);
    // The server's output is searched, not the client's: the client counts as joined once the
    // server reports the name given in `--nombre`.
    if (client < 0 || !wait_for_text(server_out, "se llama Banco", 60)) {
        std::printf("client: it did not join\n");
        stop(client);
        stop(server);
        return;
    }
    // Keeps the work of joining out of the idle measurement.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    // Processor time is taken as a difference between two readings, which leaves out start-up. A
    // client using 0.4 s over 10 s prints 4.0 %.
    double t0 = wall_now(), c0 = bench::process_cpu_s(client), s0 = bench::process_cpu_s(server);
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    double t = wall_now() - t0, c = bench::process_cpu_s(client) - c0, s = bench::process_cpu_s(server) - s0;
    std::printf("client headless joined: cpu=%5.1f %% of one core (goal < 5 %%)\n", 100.0 * c / t);
    std::printf("server dedicated:       cpu=%5.1f %% of one core\n", 100.0 * s / t);
    // Both processes must be gone before the folder is removed, since it is their home and holds
    // their output.
    stop(client);
    stop(server);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    // atof gives 0 for text that isn't a number, and the negated test turns away NaN as well as
    // zero and negatives.
    if (!(seconds > 0)) {
        std::fprintf(stderr, "uso: bench_idle_cpu [segundos]\n");
        return 2;
    }
    // The game binary sits one folder up from the benchmarks.
    char self[4096];
    // readlink adds no terminating zero, so the string is built from the returned length.
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string bin = n > 0 ? std::string(self, n) : std::string();
    // Two cuts at the last slash: /b/bench/bench_idle_cpu becomes /b/bench, then /b, and the game
    // is /b/vorsa.
    bin = bin.substr(0, bin.rfind('/'));
    bin = bin.substr(0, bin.rfind('/')) + "/vorsa";

    // The menu's settings go to a folder of its own, never the player's.
    char tmpl[] = "/tmp/vq_idle_menu_XXXXXX";
    const char* home = mkdtemp(tmpl);
    // Must be set before the menu's game is built in this process. The spawned server and client
    // get their own environment from `spawn_game`.
    if (home) setenv("XDG_DATA_HOME", home, 1);
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    client_on_loopback(seconds, bin);
    // The game's window size, where software GL is the limit, and a small one
    // that it draws faster than the cap.
    menu_in_hidden_window(seconds, 1280, 720);
    menu_in_hidden_window(seconds, 320, 180);
    if (home) std::filesystem::remove_all(home);
    return 0;
}
