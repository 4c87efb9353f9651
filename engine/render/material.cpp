/*
 * Gives a shader material its source, the flags read from it and a hash, whether the code comes
 * from a resource, a real file or a string. All three ways end in set_code; a loader that finds no
 * text calls mark_failed instead and still returns a material, never null. Parameters are stored
 * by name and aren't checked against the code.
 */
#include "render/material.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "os/files.h"
#include "os/log.h"

namespace eng {

namespace fs = std::filesystem;

ShaderMaterial::ShaderMaterial(std::string name, std::string code) : name_(std::move(name)) { set_code(std::move(code)); }

void ShaderMaterial::set_code(std::string code) {
    code_ = std::move(code);
    code_hash_ = std::hash<std::string>()(code_);
    flags_.clear();
    std::istringstream in(code_);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string a, b;
        words >> a >> b;
        if (a == "#pragma" && !b.empty()) flags_.push_back(b);
    }
}

std::shared_ptr<ShaderMaterial> ShaderMaterial::load(const std::string& name) {
    std::string path = "scripts/" + name + ".glsl";
    auto m = std::make_shared<ShaderMaterial>();
    m->name_ = name;
    auto text = res_read_text(path);
    if (!text || text->empty()) {
        m->mark_failed("no se puede leer " + path);
        return m;
    }
    m->set_code(std::move(*text));
    return m;
}

std::shared_ptr<ShaderMaterial> ShaderMaterial::load_file(const std::string& path) {
    auto m = std::make_shared<ShaderMaterial>();
    // Set before any failure, since mark_failed prints the name.
    m->name_ = fs::path(path).stem().string();
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    if (in) ss << in.rdbuf();
    if (!in || ss.str().empty()) {
        m->mark_failed("no se puede leer " + path);
        return m;
    }
    m->set_code(ss.str());
    return m;
}

std::shared_ptr<ShaderMaterial> ShaderMaterial::from_code(std::string code, std::string name) {
    return std::make_shared<ShaderMaterial>(std::move(name), std::move(code));
}

bool ShaderMaterial::has_flag(const std::string& flag) const {
    return std::find(flags_.begin(), flags_.end(), flag) != flags_.end();
}

const ShaderParam* ShaderMaterial::param(const std::string& name) const {
    auto it = params_.find(name);
    return it == params_.end() ? nullptr : &it->second;
}

void ShaderMaterial::mark_failed(const std::string& reason) {
    // Logs the first reason alone; nothing in this class clears the flag again.
    if (failed_) return;
    failed_ = true;
    print_error("[render] shader '" + name_ + "': " + reason + "; se dibuja como material simple");
}

}  // namespace eng
