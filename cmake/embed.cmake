# Writes OUT holding the text of IN as pg::embedded::NAME.
file(READ ${IN} text)
file(RELATIVE_PATH rel ${CMAKE_CURRENT_LIST_DIR}/.. ${IN})
set(delim "pg_embed_")
file(WRITE ${OUT} "#include \"platform/embed/embedded_file.h\"\nnamespace pg::embedded {\nextern const EmbeddedFile ${NAME};\nconst EmbeddedFile ${NAME}{\"${rel}\", R\"${delim}(${text})${delim}\"};\n}\n")
