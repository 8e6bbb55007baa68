// The bodies of the framework's classes (methods), one function per class.
#pragma once

#include "../catalogue.hpp"

namespace marrowick {

void plot_creator_block_body(Class& cls);       // blocks.cpp
void df_outdated_note_body(Class& cls);         // blocks.cpp
void configuration_selector_body(Class& cls);   // blocks.cpp
void result_renderer_body(Class& cls);          // renderer.cpp
void config_family_interface_body(Class& cls);  // configuration.cpp
void config_family_body(Class& cls);            // configuration.cpp
void dataframe_config_body(Class& cls);         // configuration.cpp
void configuration_body(Class& cls);            // configuration.cpp

}  // namespace marrowick
