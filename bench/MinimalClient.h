#pragma once

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

// The floor a copy is measured against in the same run: five threads, each
// with one libcurl handle that keeps its connections, fetching what a copy
// fetches (an item's gateway call, then the pictures its answer names) and
// writing each answer to a file of its own, as curl -o would. No record, no
// data file, no journal, no log: what the machine and the market cost, and
// little of the program.
class MinimalClient {
  public:
    struct Result {
        double seconds = 0;
        int requests = 0;
        int failures = 0;
    };

    // `connectTo` as CURLOPT_CONNECT_TO takes it ("::ADDRESS:PORT").
    static Result run(const std::vector<std::string>& gatewayAddresses,
                      const std::string& connectTo, int threads, const std::string& folder) {
        std::atomic<std::size_t> next{0};
        std::atomic<int> requests{0};
        std::atomic<int> failures{0};
        const auto start = std::chrono::steady_clock::now();
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t) {
            workers.emplace_back([&] {
                CURL* handle = curl_easy_init();
                curl_slist* connect = curl_slist_append(nullptr, connectTo.c_str());
                std::string answer;
                const auto fetch = [&](std::string address) {
                    // The gateway address's field list ends in a blank, which
                    // libcurl takes only escaped.
                    for (std::size_t at = address.find(' '); at != std::string::npos;
                         at = address.find(' ', at)) {
                        address.replace(at, 1, "%20");
                    }
                    answer.clear();
                    curl_easy_setopt(handle, CURLOPT_URL, address.c_str());
                    curl_easy_setopt(handle, CURLOPT_CONNECT_TO, connect);
                    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &collect);
                    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &answer);
                    const int number = ++requests;
                    std::FILE* file =
                        std::fopen((folder + "/" + std::to_string(number)).c_str(), "wb");
                    if (curl_easy_perform(handle) != CURLE_OK || file == nullptr ||
                        std::fwrite(answer.data(), 1, answer.size(), file) != answer.size()) {
                        ++failures;
                    }
                    if (file != nullptr) {
                        std::fclose(file);
                    }
                };
                for (std::size_t i = next++; i < gatewayAddresses.size(); i = next++) {
                    fetch(gatewayAddresses[i]);
                    for (const std::string& picture : pictureAddresses(answer)) {
                        fetch(picture);
                    }
                }
                curl_slist_free_all(connect);
                curl_easy_cleanup(handle);
            });
        }
        for (std::thread& worker : workers) {
            worker.join();
        }
        return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                requests.load(), failures.load()};
    }

  private:
    static std::size_t collect(char* data, std::size_t size, std::size_t count, void* answer) {
        static_cast<std::string*>(answer)->append(data, size * count);
        return size * count;
    }

    // Every <url>…</url> of a gateway answer: the main and property pictures.
    static std::vector<std::string> pictureAddresses(std::string_view answer) {
        std::vector<std::string> addresses;
        constexpr std::string_view open = "<url>";
        for (std::size_t at = answer.find(open); at != std::string_view::npos;
             at = answer.find(open, at)) {
            at += open.size();
            const std::size_t end = answer.find("</url>", at);
            if (end == std::string_view::npos) {
                break;
            }
            addresses.emplace_back(answer.substr(at, end - at));
        }
        return addresses;
    }
};
