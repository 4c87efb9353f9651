#include "render/material.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "os/files.h"
#include "os/log.h"

namespace eng {

namespace fs = std::filesystem;

ShaderMaterial::ShaderMaterial(std::string name, std::string code) : name_(std::move(name)), code_(std::move(code)) {}

std::shared_ptr<ShaderMaterial> ShaderMaterial::load(const std::string& name) {
    std::string path = "scripts/" + name + ".glsl";
    auto m = std::make_shared<ShaderMaterial>();
    m->name_ = name;
    auto text = res_read_text(path);
    if (!text || text->empty()) {
        m->mark_failed("no se puede leer " + path);
        return m;
    }
    m->code_ = std::move(*text);
    return m;
}

std::shared_ptr<ShaderMaterial> ShaderMaterial::load_file(const std::string& path) {
    auto m = std::make_shared<ShaderMaterial>();
    m->name_ = fs::path(path).stem().string();
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    if (in) ss << in.rdbuf();
    if (!in || ss.str().empty()) {
        m->mark_failed("no se puede leer " + path);
        return m;
    }
    m->code_ = ss.str();
    return m;
}

std::shared_ptr<ShaderMaterial> ShaderMaterial::from_code(std::string code, std::string name) {
    return std::make_shared<ShaderMaterial>(std::move(name), std::move(code));
}

bool ShaderMaterial::has_flag(const std::string& flag) const {
    std::istringstream in(code_);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string a, b, c;
        words >> a >> b >> c;
        if (a == "#pragma" && b == flag) return true;
    }
    return false;
}

const ShaderParam* ShaderMaterial::param(const std::string& name) const {
    auto it = params_.find(name);
    return it == params_.end() ? nullptr : &it->second;
}

void ShaderMaterial::mark_failed(const std::string& reason) {
    if (failed_) return;
    failed_ = true;
    print_error("[render] shader '" + name_ + "': " + reason + "; se dibuja como material simple");
}

}  // namespace eng
