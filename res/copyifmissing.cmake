# Copies SRC to DST only when DST does not exist: the learner's own file is never replaced.
if(EXISTS "${SRC}" AND NOT EXISTS "${DST}")
    configure_file("${SRC}" "${DST}" COPYONLY)
endif()
