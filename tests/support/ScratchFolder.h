#pragma once

#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>

// A folder of this test's own, made fresh and removed at the end.
class ScratchFolder {
public:
    ScratchFolder()
    {
        namespace fs = std::filesystem;
        std::random_device random;
        const fs::path temporary = fs::temp_directory_path();
        for (int attempt = 0; path_.empty(); ++attempt) {
            const fs::path candidate = temporary / ("qdrl-test-" + std::to_string(random()));
            if (fs::create_directory(candidate)) {
                path_ = candidate;
            }
            if (attempt > 100) {
                throw std::runtime_error("no fresh folder in " + temporary.string());
            }
        }
    }
    ~ScratchFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    // Writes a file in the folder (and the folders it names); its path.
    std::string write(const std::string& name, const std::string& text) const
    {
        std::error_code ec;
        std::filesystem::create_directories((path_ / name).parent_path(), ec);
        std::ofstream(path_ / name, std::ios::binary) << text;
        return (path_ / name).string();
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};
