// The program's side of the GIS operations: each call goes to the GIS module, loaded on first use
// from beside the program (build tree) or from the library folder (installed). GDAL and its
// libraries then cost only the commands that read or write GIS files.

#include <dlfcn.h>
#include <fmt/format.h>
#include <stdexcept>
#include <string>
#include <unistd.h>

#include "GisIO.h"

namespace geomfit {

namespace {

std::string ProgramDirectory() {
    std::string path(4096, '\0');
    const ssize_t n = readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (n <= 0) return ".";
    path.resize(static_cast<std::size_t>(n));
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

const GisFunctions& Gis() {
    static const GisFunctions* functions = [] {
        const std::string dir = ProgramDirectory();
        std::string tried;
        for (const std::string& candidate :
             {dir + "/" GEOMFIT_GIS_MODULE, dir + "/" GEOMFIT_GIS_MODULE_INSTALLED "/" GEOMFIT_GIS_MODULE}) {
            void* handle = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (handle == nullptr) {
                tried += fmt::format("\n  {}", dlerror());
                continue;
            }
            // The module stays loaded until the program ends: its functions are held in closures.
            auto entry = reinterpret_cast<const GisFunctions* (*)()>(dlsym(handle, "GeomfitGisFunctions"));
            if (entry != nullptr) return entry();
            tried += fmt::format("\n  {}: no entry point", candidate);
        }
        throw std::runtime_error("cannot load the GIS module (GDAL):" + tried);
    }();
    return *functions;
}

}  // namespace

bool IsGisInput(const std::string& path, const std::string& geometryColumn) {
    return Gis().isGisInput(path, geometryColumn);
}

bool IsGisOutput(const std::string& path) {
    return Gis().isGisOutput(path);
}

GisSource ReadGis(const std::string& path, const GisReadOptions& options) {
    return Gis().readGis(path, options);
}

GisSource DeclareCrs(const std::string& crs) {
    return Gis().declareCrs(crs);
}

void CheckExport(const std::string& path, const GisWriteOptions& options, const GisSource* source) {
    Gis().checkExport(path, options, source);
}

std::vector<std::string> WriteGis(const std::string& path,
                                  const FitReport& report,
                                  const GisSource& source,
                                  const GisWriteOptions& options) {
    return Gis().writeGis(path, report, source, options);
}

std::function<std::array<double, 2>(double, double)> LonLatOf(const GisSource& source) {
    return Gis().lonLatOf(source);
}

}  // namespace geomfit
