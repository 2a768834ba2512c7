# Copies the tree SRC into DST file by file, only where DST has no such file yet: what the
# learner changed in the program folder (word counts, the new-word book, the user database)
# survives a rebuild.
if(NOT EXISTS "${SRC}")
    return()
endif()
file(GLOB_RECURSE shipped RELATIVE "${SRC}" "${SRC}/*")
foreach(name IN LISTS shipped)
    if(NOT EXISTS "${DST}/${name}")
        get_filename_component(folder "${DST}/${name}" DIRECTORY)
        file(MAKE_DIRECTORY "${folder}")
        file(COPY "${SRC}/${name}" DESTINATION "${folder}")
    endif()
endforeach()
