#pragma once

#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// quillon-sim in a child process of its own, so that what a benchmark
// measures of itself (CPU time, peak memory) is the program's alone.
class SimProcess {
  public:
    // Starts quillon-sim with `arguments`, optionally bound to one processor,
    // and waits until it has written its endpoints file. Its output goes to
    // a file beside the endpoints file, read by stop().
    bool start(const std::vector<std::string>& arguments, const std::string& endpointsFile,
               int processor = -1) {
        std::remove(endpointsFile.c_str());
        m_output = endpointsFile + ".out";
        m_pid = ::fork();
        if (m_pid < 0)
            return false;
        if (m_pid == 0) {
            if (processor >= 0) {
                cpu_set_t set;
                CPU_ZERO(&set);
                CPU_SET(processor, &set);
                ::sched_setaffinity(0, sizeof set, &set);
            }
            std::vector<std::string> all = {QUILLON_SIM_PATH, "--endpoints-file", endpointsFile};
            all.insert(all.end(), arguments.begin(), arguments.end());
            std::vector<char*> argv;
            for (std::string& argument : all)
                argv.push_back(argument.data());
            argv.push_back(nullptr);
            if (std::freopen(m_output.c_str(), "w", stdout) == nullptr)
                _exit(127);
            ::execv(QUILLON_SIM_PATH, argv.data());
            _exit(127);
        }
        for (int i = 0; i < 500; ++i) {
            if (::access(endpointsFile.c_str(), R_OK) == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // Stops the market and returns its last output line ("requests served:
    // N, connections: M"); "" when it did not end cleanly.
    std::string stop() {
        if (m_pid <= 0)
            return {};
        ::kill(m_pid, SIGINT);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
        std::ifstream in(m_output);
        std::string line, last;
        while (std::getline(in, line))
            if (!line.empty())
                last = line;
        in.close();
        std::remove(m_output.c_str());
        return last;
    }

    // The number after "connections: " in stop()'s line; -1 when absent.
    static long connectionsIn(const std::string& summary) {
        const auto at = summary.find("connections: ");
        return at == std::string::npos ? -1 : std::stol(summary.substr(at + 13));
    }

    ~SimProcess() { stop(); }

  private:
    pid_t m_pid = -1;
    std::string m_output;
};
