// Writes the glasses' seven display profiles ("<name>.icm") into the folder given as the only
// argument. Each is an RGB display profile with sRGB primaries and a white point of its own: the
// eye-care levels are ever warmer, so the display shows less blue.
#include <lcms2.h>

#include <cstdio>
#include <string>

namespace {

struct Profile {
    const char* name;
    double whiteKelvin;
    double gamma;
};

constexpr Profile kProfiles[] = {
    {"KAVO_MovieMode", 6500, 2.4},   {"KAVO_OfficeMode", 6500, 2.2},  {"KAVO_GameMode", 7000, 2.2},
    {"KAVO_EyeCare_Lv2", 5500, 2.2}, {"KAVO_EyeCare_Lv3", 5000, 2.2}, {"KAVO_EyeCare_Lv4", 4500, 2.2},
    {"KAVO_EyeCare_Lv5", 4000, 2.2},
};

bool writeProfile(const Profile& profile, const std::string& folder) {
    cmsCIExyY white;
    if (!cmsWhitePointFromTemp(&white, profile.whiteKelvin)) {
        return false;
    }
    const cmsCIExyYTRIPLE primaries = {{0.6400, 0.3300, 1.0}, {0.3000, 0.6000, 1.0}, {0.1500, 0.0600, 1.0}};
    cmsToneCurve* curve = cmsBuildGamma(nullptr, profile.gamma);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE handle = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(curve);
    if (!handle) {
        return false;
    }
    cmsMLU* description = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(description, "en", "US", profile.name);
    cmsWriteTag(handle, cmsSigProfileDescriptionTag, description);
    cmsMLUfree(description);
    cmsSetDeviceClass(handle, cmsSigDisplayClass);
    const std::string path = folder + "/" + profile.name + ".icm";
    const bool saved = cmsSaveProfileToFile(handle, path.c_str()) != 0;
    cmsCloseProfile(handle);
    return saved;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 || std::string(argv[1]) == "--help") {
        std::puts(
            "usage: veyra-make-profiles FOLDER\nWrites the glasses' seven display profiles into FOLDER.");
        return argc == 2 ? 0 : 2;
    }
    for (const auto& profile : kProfiles) {
        if (!writeProfile(profile, argv[1])) {
            std::fprintf(stderr, "veyra-make-profiles: cannot write %s\n", profile.name);
            return 1;
        }
    }
    return 0;
}
