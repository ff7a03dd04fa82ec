/*
 * A single static factory serves the whole module: it makes QuillmarPlugin instances and answers
 * with the identity strings from the configuration header.
 */
#include "plugin/QuillmarPluginPluginFactory.h"

#include "plugin/QuillmarPlugin.h"
#include "quillmar_plugin_identity.h"

PluginFactory* PluginFactory::getPluginFactory() {
    // A function-local static, built on the first call and kept until process exit.
    static QuillmarPluginPluginFactory factory;
    return &factory;
}

nsPluginInstanceBase* QuillmarPluginPluginFactory::CreatePluginInstance() {
    return new QuillmarPlugin;
}

const char* QuillmarPluginPluginFactory::GetMIMEDescription() {
    // Adjacent literals are joined at compile time into one "type:suffix:description" string.
    return QM_PLUGIN_MIME_TYPE ":" QM_PLUGIN_SUFFIX ":" QM_PLUGIN_TYPE_DESCRIPTION;
}

const char* QuillmarPluginPluginFactory::GetPluginVersion() {
    return QM_PLUGIN_VERSION;
}

const char* QuillmarPluginPluginFactory::GetPluginName() {
    return QM_PLUGIN_NAME;
}

const char* QuillmarPluginPluginFactory::GetPluginDescription() {
    return QM_PLUGIN_DESCRIPTION;
}
