# cmake -DINPUT=<script> -DOUTPUT=<source.cpp> -P embed_script.cmake
# Writes a C++ source defining EmbeddedHelper::script as the script's text.
file(READ "${INPUT}" text)
set(delimiter "VL_SCRIPT")
string(FIND "${text}" ")${delimiter}\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${INPUT} contains the raw string delimiter ${delimiter}")
endif()
file(WRITE "${OUTPUT}.new"
  "#include \"embedded_helper.h\"\n\nconst std::string_view EmbeddedHelper::script = R\"${delimiter}(${text})${delimiter}\";\n")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
