/*
 * Loads a module once and hands it out only while its metering figures still equal the snapshot
 * taken right after loading. A LoadError is kept as text, after which untouched() returns null.
 */
#include "host/vek-host/run/resident_module.h"

#include <memory>
#include <stdexcept>

namespace vek::host {
namespace {

bool same(const MeteringFigures& a, const MeteringFigures& b) noexcept {
    return a.fuel_remaining == b.fuel_remaining && a.runtime_signature == b.runtime_signature &&
           a.current_memory == b.current_memory && a.peak_memory == b.peak_memory &&
           a.total_memory == b.total_memory;
}

} // namespace

ResidentModule::ResidentModule(const std::string& path) {
    try {
        module_.emplace(LoadedModule::open(path));
        at_load_ = module_->figures();
    } catch (const LoadError& error) {
        load_failure_ = error.what();
    }
}

const LoadedModule* ResidentModule::untouched() const {
    if (!module_) {
        return nullptr;
    }
    if (!same(module_->figures(), at_load_)) {
        throw std::logic_error("the module's globals moved in the process that starts its calls");
    }
    return &*module_;
}

const ResidentModule& process_module(const std::string& path) {
    // The path counts only on the first call: later calls get the same object whatever path they
    // pass, and a failed load is kept rather than retried.
    static std::unique_ptr<ResidentModule> module;
    if (!module) {
        module = std::make_unique<ResidentModule>(path);
    }
    return *module;
}

} // namespace vek::host
