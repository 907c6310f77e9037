// The movie fixtures made by tests/fixtures/make_movies.sh into the build tree.
#pragma once

#include <cstdlib>
#include <string>

inline const std::string& movieDirectory()
{
    static const std::string dir = [] {
        std::string d = MOVIE_FIXTURE_DIR;
        std::string command = std::string("'") + MAKE_MOVIES_SCRIPT + "' '" + d + "'";
        if (std::system(command.c_str()) != 0)
            std::abort();
        return d;
    }();
    return dir;
}
inline std::string moviePath(const char* name)
{
    return movieDirectory() + "/" + name;
}

#ifdef MEDIA_FIXTURE_DIR
// The shared media fixtures of tests/fixtures/make_media.sh (longer MPEG-1 and Video CD streams).
inline std::string mediaPath(const char* name)
{
    static const std::string dir = [] {
        std::string d = MEDIA_FIXTURE_DIR;
        std::string command = std::string("'") + MAKE_MEDIA_SCRIPT + "' '" + d + "' >/dev/null";
        if (std::system(command.c_str()) != 0)
            std::abort();
        return d;
    }();
    return dir + "/" + name;
}
#endif
